#pragma once
// The oldest macOS the code is built for (from -mmacosx-version-min) and the newest it may use,
// as the SDK's version macros give them, and the C library's form of the availability macro.
#include <os/availability.h>

#define __MAC_10_12 101200
#define __MAC_10_13 101300
#define __MAC_10_15 101500
#define __MAC_11_0 110000
#define __MAC_12_0 120000
#define __MAC_13_0 130000
#define __MAC_14_0 140000
#define __MAC_14_2 140200

#ifdef __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
#define __MAC_OS_X_VERSION_MIN_REQUIRED __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__
#endif
#define __MAC_OS_X_VERSION_MAX_ALLOWED __MAC_14_2

#define __API_AVAILABLE(...) API_AVAILABLE(__VA_ARGS__)
#define __OSX_AVAILABLE(version) __attribute__((availability(macos, introduced = version)))
