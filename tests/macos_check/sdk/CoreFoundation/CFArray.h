#pragma once
// CFArray: declared as the backends need it.
#include "CFBase.h"

typedef const struct CF_BRIDGED_TYPE(NSArray) __CFArray *CFArrayRef;

CF_IMPLICIT_BRIDGING_ENABLED
CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN

CFTypeID CFArrayGetTypeID(void);
CFIndex CFArrayGetCount(CFArrayRef theArray);
// An array made with null callbacks may hold null.
const void *_Nullable CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
CF_IMPLICIT_BRIDGING_DISABLED
