# Helpers every target of the project uses: one warning set, the sanitizers of the debug
# preset, and, for the shipped programs, signing, installation and manual pages.

set(PROBES_ENTITLEMENTS "${CMAKE_CURRENT_LIST_DIR}/entitlements.plist")

if(PROBES_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        # Executables at a fixed address. UndefinedBehaviorSanitizer keeps megabytes of
        # writable data about its checks, full of pointers: in a position-independent
        # executable the loader relocates all of it at every start, about a fifth of the CPU
        # time of a short run of a program, and the tests start the programs thousands of
        # times. The checks are the same either way.
        add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
    endif()
endif()

if(PROBES_FUZZ)
    # Everything the fuzz targets link is instrumented for coverage and checked by the
    # sanitizers; only the targets themselves link libFuzzer's driver.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    add_custom_target(fuzz_targets)
endif()

# The project's warning set; the macOS syntax check uses it too.
set(PROBES_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough -Wcast-qual -Wundef)

function(probe_warnings target)
    target_compile_options(${target} PRIVATE ${PROBES_WARNING_FLAGS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # GCC 12 reports std::string concatenation as overlapping memcpy at -O2 and above
        # (GCC bug 105329), a false positive.
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(PROBES_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# A shipped program: warnings, installation into bin/, and on macOS a hardened-runtime
# signature carrying the project's entitlements.
function(probe_program target)
    probe_warnings(${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(APPLE)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND codesign --force --options runtime
                    --entitlements "${PROBES_ENTITLEMENTS}"
                    --sign "${PROBES_CODESIGN_IDENTITY}" "$<TARGET_FILE:${target}>"
            VERBATIM)
    endif()
endfunction()

# Records a macOS backend source so the syntax check under tests/macos_check covers it on
# every platform, not only on a Mac.
function(probe_macos_sources)
    foreach(source IN LISTS ARGN)
        get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        set_property(GLOBAL APPEND PROPERTY PROBES_MACOS_SOURCES "${absolute}")
    endforeach()
endfunction()

# A libFuzzer target, built only in the fuzz preset. Its checked-in corpus lives in
# fuzz/corpus/<name> next to the calling CMakeLists.txt; the test suite runs it for
# PROBES_FUZZ_SECONDS over that corpus (tools/fuzz runs it for longer). Inputs are cut to
# 1024 bytes unless MAX_LEN says otherwise (for targets whose real inputs are longer).
function(probe_fuzzer name)
    if(NOT PROBES_FUZZ)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 FUZZER "" "MAX_LEN" "")
    if(NOT FUZZER_MAX_LEN)
        set(FUZZER_MAX_LEN 1024)
    endif()
    add_executable(${name} ${FUZZER_UNPARSED_ARGUMENTS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    probe_warnings(${name})
    add_dependencies(fuzz_targets ${name})
    add_test(NAME fuzz.${name}
             COMMAND "${PROJECT_SOURCE_DIR}/tools/fuzz-run" "$<TARGET_FILE:${name}>"
                     "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name}" ${PROBES_FUZZ_SECONDS})
    # A fuzz target computes for all of its seconds: it takes two of ctest's slots, a core's
    # worth (tools/test gives ctest two slots a core), so that each target has a core to itself.
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz PROCESSORS 2
                         ENVIRONMENT "FUZZ_MAX_LEN=${FUZZER_MAX_LEN}")
endfunction()

# A file compressed as Debian ships manual pages and changelogs (gzip -9n stores no name or
# time, so the same file always gives the same bytes), made by the target `target` as
# `packed`.gz and installed into `destination`. gzip works on a copy: not every gzip can keep
# its input.
function(probe_install_compressed target source packed destination)
    get_filename_component(folder "${packed}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    add_custom_command(OUTPUT "${packed}.gz"
                       COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${packed}"
                       COMMAND gzip -9nf "${packed}"
                       DEPENDS "${source}"
                       COMMENT "Compressing ${packed}"
                       VERBATIM)
    add_custom_target(${target} ALL DEPENDS "${packed}.gz")
    install(FILES "${packed}.gz" DESTINATION "${destination}")
endfunction()

# A program's manual page, <target>.1.in next to the calling CMakeLists.txt: the project's
# version and release date filled in (build/<preset>/man/<target>.1, for `man -l`), compressed
# and installed into man1.
function(probe_manual_page target)
    set(page "${PROJECT_BINARY_DIR}/man/${target}.1")
    configure_file(${target}.1.in "${page}" @ONLY)
    probe_install_compressed(${target}_manual_page "${page}" "${PROJECT_BINARY_DIR}/man/gz/${target}.1"
                             ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
