#pragma once
// CGEventSource: declared as the backends need it.
#include "CGEventTypes.h"

#include <CoreFoundation/CoreFoundation.h>

CF_EXTERN_C_BEGIN
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType)
    API_AVAILABLE(macos(10.4));
CF_EXTERN_C_END
