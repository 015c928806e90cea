# The Debian package of the three programs, made by `cpack -G DEB` in a build folder: what
# `cmake --install` lays out (the programs and their manual pages) under /usr, with the
# package's dependencies worked out by dpkg-shlibdeps (dpkg-dev) from the shared libraries the
# programs load. The version is the project's.

set(PROBES_PACKAGE_MAINTAINER "Seed 43a507c0 maintainers <maintainers@users.noreply.c-seed-43a507c0.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME desktop-probes)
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
# desktop-probes_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

if(LINUX)
    set(CPACK_GENERATOR DEB)
endif()

include(CPack)
