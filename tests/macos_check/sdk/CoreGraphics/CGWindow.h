#pragma once
// CGWindow: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>

typedef uint32_t CGWindowID;
#define kCGNullWindowID ((CGWindowID)0)

typedef uint32_t CGWindowListOption;
enum : uint32_t {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = (1 << 0),
    kCGWindowListOptionOnScreenAboveWindow = (1 << 1),
    kCGWindowListOptionOnScreenBelowWindow = (1 << 2),
    kCGWindowListOptionIncludingWindow = (1 << 3),
    kCGWindowListExcludeDesktopElements = (1 << 4),
};

CF_IMPLICIT_BRIDGING_ENABLED
CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN

// Keys of the window dictionaries.
extern const CFStringRef kCGWindowOwnerPID API_AVAILABLE(macos(10.5)); // CFNumber, the owner's pid
extern const CFStringRef kCGWindowLayer API_AVAILABLE(macos(10.5)); // CFNumber, the window's layer
extern const CFStringRef kCGWindowName API_AVAILABLE(macos(10.5));  // CFString, optional

// An array of window dictionaries the caller releases; null outside a window server session.
CFArrayRef _Nullable CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                CGWindowID relativeToWindow) CF_RETURNS_RETAINED
    API_AVAILABLE(macos(10.5));

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
CF_IMPLICIT_BRIDGING_DISABLED
