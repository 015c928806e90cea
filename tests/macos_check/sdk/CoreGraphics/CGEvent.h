#pragma once
// CGEvent: declared as the backends need it.
#include "CGEventTypes.h"

#include <CoreFoundation/CoreFoundation.h>

CF_IMPLICIT_BRIDGING_ENABLED
CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN

// Null when no tap can be made (without the Input Monitoring permission, for one).
CFMachPortRef _Nullable CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                                         CGEventTapOptions options, CGEventMask eventsOfInterest,
                                         CGEventTapCallBack callback,
                                         void* _Nullable userInfo) CF_RETURNS_RETAINED
    API_AVAILABLE(macos(10.4));
void CGEventTapEnable(CFMachPortRef tap, bool enable) API_AVAILABLE(macos(10.4));
int64_t CGEventGetIntegerValueField(CGEventRef _Nullable event, CGEventField field)
    API_AVAILABLE(macos(10.4));

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
CF_IMPLICIT_BRIDGING_DISABLED
