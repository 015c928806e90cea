# Looks for everything the test suite needs before any test folder asks for it. When something
# is missing, the configure stops with one line naming every package to install (Debian's on
# Linux, Homebrew's on macOS), not at the first find_package with a page about search paths.
# The names match the lists in tools/deps/, which `tools/setup test` installs.

# Adds the package that provides something to `missing` in the caller when the variable named
# `found` is false: the Debian package on Linux, the Homebrew formula on macOS ("-" for none).
macro(probe_need found debian brew)
    if(NOT ${found})
        if(APPLE AND NOT "${brew}" STREQUAL "-")
            list(APPEND missing ${brew})
        elseif(NOT APPLE AND NOT "${debian}" STREQUAL "-")
            list(APPEND missing ${debian})
        endif()
    endif()
endmacro()

# The libFuzzer driver comes with the compiler's runtime, packaged apart from clang on Debian.
function(probe_check_libfuzzer result)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles(
        "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }"
        PROBES_HAVE_LIBFUZZER)
    set(${result} ${PROBES_HAVE_LIBFUZZER} PARENT_SCOPE)
    if(NOT PROBES_HAVE_LIBFUZZER)
        # Looked for again at the next configure, once the package may be there.
        unset(PROBES_HAVE_LIBFUZZER CACHE)
    endif()
endfunction()

# Stops the configure, naming the missing packages, unless the test suite can be built and run.
# What it finds is cached or, for the imported targets, kept in the calling folder.
function(probe_require_test_packages)
    set(missing "")

    find_package(GTest QUIET)
    set(have_gtest FALSE)
    set(have_gmock FALSE)
    if(TARGET GTest::gtest)
        set(have_gtest TRUE)
    endif()
    if(TARGET GTest::gmock)
        set(have_gmock TRUE)
    endif()
    probe_need(have_gtest libgtest-dev googletest)
    probe_need(have_gmock libgmock-dev googletest)
    find_package(nlohmann_json QUIET)
    probe_need(nlohmann_json_FOUND nlohmann-json3-dev nlohmann-json)

    if(LINUX)
        # Unicode's grapheme conformance data (Homebrew has no package for it: there the check is
        # left out), clang and libc++ for the macOS syntax check, the servers and clients that the
        # end-to-end tests start, what makes the Debian package the package test looks into, and
        # the status bar and JSON tool the examples' test runs.
        find_file(GRAPHEME_BREAK_TEST_FILE GraphemeBreakTest.txt
                  PATHS /usr/share/unicode/auxiliary /usr/share/unicode-data/auxiliary
                  NO_DEFAULT_PATH)
        probe_need(GRAPHEME_BREAK_TEST_FILE unicode-data -)
        find_program(PROBES_CLANGXX NAMES clang++ clang++-14)
        probe_need(PROBES_CLANGXX clang -)
        # libc++'s headers beside that clang, which the macOS syntax check compiles against.
        if(PROBES_CLANGXX)
            get_filename_component(clang_program "${PROBES_CLANGXX}" REALPATH)
            get_filename_component(clang_folder "${clang_program}" DIRECTORY)
            find_path(PROBES_LIBCXX_HEADERS __config PATHS "${clang_folder}/../include/c++/v1"
                      NO_DEFAULT_PATH)
        endif()
        probe_need(PROBES_LIBCXX_HEADERS libc++-dev -)
        foreach(tool_package IN ITEMS Xvfb:xvfb openbox:openbox xprop:x11-utils xmessage:x11-utils
                                      xdotool:xdotool Xephyr:xserver-xephyr pulseaudio:pulseaudio
                                      pactl:pulseaudio-utils parecord:pulseaudio-utils
                                      pipewire:pipewire-bin pw-cli:pipewire-bin
                                      pw-record:pipewire-bin wireplumber:wireplumber
                                      pipewire-pulse:pipewire-pulse dbus-daemon:dbus-daemon
                                      dpkg-shlibdeps:dpkg-dev file:file i3blocks:i3blocks
                                      jq:jq kwin_wayland:kwin-wayland weston-terminal:weston
                                      gnome-shell:gnome-shell foot:foot gdbus:libglib2.0-bin
                                      gsettings:libglib2.0-bin node:nodejs
                                      systemd-stdio-bridge:systemd)
            string(REPLACE ":" ";" tool_package "${tool_package}")
            list(GET tool_package 0 tool)
            list(GET tool_package 1 package)
            find_program(PROBES_TOOL_${tool} ${tool})
            probe_need(PROBES_TOOL_${tool} ${package} -)
        endforeach()
    endif()

    if(PROBES_FUZZ)
        probe_check_libfuzzer(have_libfuzzer)
        probe_need(have_libfuzzer libclang-rt-dev -)
    endif()

    if(missing)
        list(REMOVE_DUPLICATES missing)
        list(JOIN missing " " missing)
        if(APPLE)
            set(kind "Homebrew formulae")
        else()
            set(kind "Debian packages")
        endif()
        # The leading space keeps CMake from breaking the line.
        message(FATAL_ERROR " The tests need ${kind} that are missing: ${missing}"
                            " (tools/setup test installs them; PROBES_BUILD_TESTS=OFF builds the programs alone)")
    endif()
endfunction()
