#pragma once
// CFArray: declared as the backends need it.
#include "CFBase.h"

typedef const struct __CFArray* CFArrayRef;

CF_EXTERN_C_BEGIN
CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef theArray);
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
CF_EXTERN_C_END
