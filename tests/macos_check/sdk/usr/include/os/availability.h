#pragma once
// The availability macros Apple's headers put on a declaration: API_AVAILABLE(macos(10.12)) marks
// it introduced in macOS 10.12, so that clang, told the oldest system the code runs on
// (-mmacosx-version-min), flags a use that is not guarded by @available or
// __builtin_available. Other platforms named in the same macro (ios(10.0)...) are accepted and
// ignored; only macOS matters here.

#define __PROBE_AVAILABILITY_macos(version)                                                        \
    __attribute__((availability(macos, introduced = version)))
#define __PROBE_AVAILABILITY_macosx(version) __PROBE_AVAILABILITY_macos(version)
#define __PROBE_AVAILABILITY_ios(version)
#define __PROBE_AVAILABILITY_macCatalyst(version)
#define __PROBE_AVAILABILITY_tvos(version)
#define __PROBE_AVAILABILITY_watchos(version)
#define __PROBE_AVAILABILITY_visionos(version)

#define __PROBE_AVAILABILITY_ONE(platform) __PROBE_AVAILABILITY_##platform
#define __PROBE_AVAILABILITY_PICK(_1, _2, _3, _4, name, ...) name
#define __PROBE_AVAILABILITY_1(a) __PROBE_AVAILABILITY_ONE(a)
#define __PROBE_AVAILABILITY_2(a, b) __PROBE_AVAILABILITY_ONE(a) __PROBE_AVAILABILITY_ONE(b)
#define __PROBE_AVAILABILITY_3(a, b, c) __PROBE_AVAILABILITY_2(a, b) __PROBE_AVAILABILITY_ONE(c)
#define __PROBE_AVAILABILITY_4(a, b, c, d)                                                         \
    __PROBE_AVAILABILITY_3(a, b, c) __PROBE_AVAILABILITY_ONE(d)

#define API_AVAILABLE(...)                                                                         \
    __PROBE_AVAILABILITY_PICK(__VA_ARGS__, __PROBE_AVAILABILITY_4, __PROBE_AVAILABILITY_3,         \
                              __PROBE_AVAILABILITY_2, __PROBE_AVAILABILITY_1, _)                   \
    (__VA_ARGS__)
#define API_UNAVAILABLE(...)
#define API_DEPRECATED(...)
