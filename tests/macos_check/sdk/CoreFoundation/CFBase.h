#pragma once
// Basic CoreFoundation types, the reference-counting calls, and the attributes the framework
// headers put on their declarations.
#include <stdbool.h>
#include <stdint.h>

// API_AVAILABLE(macos(10.5)): the macOS release that introduced a declaration, as Apple
// documents it. The macOS syntax check builds for macOS 11 with the C library's
// <os/availability.h>, so a use of anything newer without @available fails there; elsewhere (the
// stand-in tests on Linux) the mark is empty.
#if __has_include(<os/availability.h>)
#include <os/availability.h>
#else
#define API_AVAILABLE(...)
#endif

#ifdef __cplusplus
#define CF_EXTERN_C_BEGIN extern "C" {
#define CF_EXTERN_C_END }
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#endif

// Nullability, bridging and ownership attributes as clang reads them. Other compilers (GCC
// builds the stand-in tests on Linux) see plain declarations, as they would in the SDK.
#if defined(__clang__)
#define CF_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define CF_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")
// Inside this region clang goes by the CoreFoundation naming rules for ownership, so ARC code can
// cast results without spelling out a bridge.
#define CF_IMPLICIT_BRIDGING_ENABLED _Pragma("clang arc_cf_code_audited begin")
#define CF_IMPLICIT_BRIDGING_DISABLED _Pragma("clang arc_cf_code_audited end")
#define CF_BRIDGED_TYPE(T) __attribute__((objc_bridge(T)))
#define CF_BRIDGED_MUTABLE_TYPE(T) __attribute__((objc_bridge_mutable(T)))
#define CF_RETURNS_RETAINED __attribute__((cf_returns_retained))
#else
#define CF_ASSUME_NONNULL_BEGIN
#define CF_ASSUME_NONNULL_END
#define CF_IMPLICIT_BRIDGING_ENABLED
#define CF_IMPLICIT_BRIDGING_DISABLED
// Expands to nothing, which leaves an ordinary pointer to an opaque struct.
#define CF_BRIDGED_TYPE(T)
#define CF_BRIDGED_MUTABLE_TYPE(T)
#define CF_RETURNS_RETAINED
#define _Nullable
#define _Nonnull
#endif

#ifdef __OBJC__
// The bridge attributes name these classes before Foundation, which itself includes
// CoreFoundation, has declared them.
@class NSArray, NSDictionary, NSMachPort, NSNumber, NSString;
#endif

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef uint64_t UInt64;
typedef int8_t SInt8;
typedef int16_t SInt16;
typedef int32_t SInt32;
typedef int64_t SInt64;
typedef SInt32 OSStatus;
typedef uint16_t UniChar;

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef const void *CFTypeRef;
typedef const struct CF_BRIDGED_TYPE(id) __CFAllocator *CFAllocatorRef;
typedef const struct CF_BRIDGED_TYPE(NSString) __CFString *CFStringRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    CFRange range = {location, length};
    return range;
}

CF_IMPLICIT_BRIDGING_ENABLED
CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN

extern const CFAllocatorRef _Nullable kCFAllocatorDefault;

// Each retain needs a matching release, and so does a reference obtained from a Create or Copy
// function.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
CF_IMPLICIT_BRIDGING_DISABLED
