#pragma once
// CGEventSource: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>

#include "CGEventTypes.h"

CF_EXTERN_C_BEGIN
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType);
CF_EXTERN_C_END
