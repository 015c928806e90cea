# utf8proc built here from its source release, pinned and checked by its SHA-256, as the static
# library focusline_utf8proc, for the programs' processors (CMAKE_OSX_ARCHITECTURES: x86_64 and
# arm64). For macOS, always, whatever is installed: Homebrew's formula installs only the shared
# library, which a program signed with the hardened runtime may not load (library validation
# refuses a library of another team), and a static archive that some other formula brings may
# hold other processors or another release. 2.8.0 is the release Debian 12 ships, so both
# systems count grapheme clusters alike; its archive is byte for byte Debian's
# utf8proc_2.8.0.orig.tar.gz.
include(FetchContent)
FetchContent_Declare(utf8proc_source
    URL https://github.com/JuliaStrings/utf8proc/archive/refs/tags/v2.8.0.tar.gz
    URL_HASH SHA256=a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    # Only the sources are wanted: utf8proc's own build, with its install rules, stays out.
    SOURCE_SUBDIR no-build-of-its-own)
FetchContent_MakeAvailable(utf8proc_source)

add_library(focusline_utf8proc STATIC "${utf8proc_source_SOURCE_DIR}/utf8proc.c")
target_include_directories(focusline_utf8proc SYSTEM PUBLIC "${utf8proc_source_SOURCE_DIR}")
target_compile_definitions(focusline_utf8proc PUBLIC UTF8PROC_STATIC)
set_target_properties(focusline_utf8proc PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
