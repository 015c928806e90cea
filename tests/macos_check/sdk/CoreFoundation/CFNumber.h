#pragma once
// CFNumber: declared as the backends need it.
#include "CFBase.h"

typedef const struct __CFNumber* CFNumberRef;

typedef CFIndex CFNumberType;
enum : CFIndex {
    kCFNumberSInt64Type = 4,
    kCFNumberFloat64Type = 6,
};

CF_EXTERN_C_BEGIN
CFTypeID CFNumberGetTypeID(void);
Boolean CFNumberIsFloatType(CFNumberRef number);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
CF_EXTERN_C_END
