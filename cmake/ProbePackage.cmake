# The Debian package of the three programs, made by `cpack -G DEB` in a build folder: what
# `cmake --install` lays out (the programs, their manual pages, the documentation and the
# examples) under /usr, with the package's dependencies worked out by dpkg-shlibdeps (dpkg-dev)
# from the shared libraries the programs load. The version is the project's.

set(PROBES_PACKAGE_MAINTAINER "Seed 43a507c0 maintainers <maintainers@users.noreply.c-seed-43a507c0.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME desktop-probes)

# "2027-01-01" -> "Fri, 01 Jan 2027 00:00:00 +0000", the form of a Debian changelog's dates.
function(probe_changelog_date iso result)
    if(NOT iso MATCHES "^([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])$")
        message(FATAL_ERROR "PROBES_RELEASE_DATE is not YYYY-MM-DD: ${iso}")
    endif()
    set(day ${CMAKE_MATCH_3})
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day_number "${CMAKE_MATCH_3}")
    # The day of the week (0 is Sunday), by Sakamoto's method.
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day_number}) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    list(GET months ${index} month_name)
    set(${result} "${weekday_name}, ${day} ${month_name} ${CMAKE_MATCH_1} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The documentation Debian's policy asks of every package, in /usr/share/doc/desktop-probes:
# the machine-readable copyright file and the changelog, whose newest entry is this version of
# this release date (when the version changes, the entry before it stays in the template as
# written text); and the examples for status bars, whose scripts stay executable.
set(PROBES_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/desktop-probes)
probe_changelog_date("${PROBES_RELEASE_DATE}" PROBES_RELEASE_DATE_RFC2822)
configure_file(packaging/debian/changelog.in "${PROJECT_BINARY_DIR}/doc/changelog" @ONLY)
probe_install_compressed(probes_changelog "${PROJECT_BINARY_DIR}/doc/changelog"
                         "${PROJECT_BINARY_DIR}/doc/gz/changelog" ${PROBES_DOC_DIR})
install(FILES packaging/debian/copyright DESTINATION ${PROBES_DOC_DIR})
install(PROGRAMS examples/focusline-title examples/handpulse-label examples/voxwatch-label
                 examples/time-tracker
        DESTINATION ${PROBES_DOC_DIR}/examples)
install(FILES examples/i3blocks.conf examples/polybar.ini examples/waybar.jsonc
        DESTINATION ${PROBES_DOC_DIR}/examples)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PROBES_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "tiny probes of the desktop: frontmost app, input activity, microphone in use")
# One string, lines kept under 80 columns as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Three small programs for software that asks about the desktop over and over,\n"
    "each printing its answer on standard output:\n"
    " focusline: the frontmost application's name, executable path and window\n"
    "   title, as one JSON line;\n"
    " handpulse: once a second, whether there was keyboard, button or pointer\n"
    "   input, and whether only software made it;\n"
    " voxwatch: 1 while a microphone is being captured, else 0.\n"
    "They ask the X server (an EWMH window manager, XInput 2) and the PulseAudio\n"
    "or PipeWire sound server, or ALSA.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the installed files: no source package, no extra top folder.
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PROBES_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Libraries loaded at run time, which dpkg-shlibdeps does not see: voxwatch loads the
# PulseAudio client library only for the servers it does not reach itself (a network server,
# one named in client.conf...), focusline the X library only to decode a COMPOUND_TEXT title
# and libsystemd (sd-bus) only on Plasma and GNOME under Wayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0, libx11-6, libsystemd0")
# The examples' scripts read focusline's line with jq.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jq")
# desktop-probes_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

if(LINUX)
    set(CPACK_GENERATOR DEB)
endif()

include(CPack)
