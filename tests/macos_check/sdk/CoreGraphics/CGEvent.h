#pragma once
// CGEvent: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>

#include "CGEventTypes.h"

CF_EXTERN_C_BEGIN
CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo);
void CGEventTapEnable(CFMachPortRef tap, bool enable);
int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
CF_EXTERN_C_END
