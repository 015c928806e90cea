#pragma once
// CFMachPort: declared as the backends need it.
#include "CFBase.h"
#include "CFRunLoop.h"

typedef struct __CFMachPort* CFMachPortRef;

CF_EXTERN_C_BEGIN
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order);
CF_EXTERN_C_END
