#pragma once
// CFDictionary: declared as the backends need it.
#include "CFBase.h"

typedef const struct __CFDictionary* CFDictionaryRef;

CF_EXTERN_C_BEGIN
CFTypeID CFDictionaryGetTypeID(void);
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values);
CF_EXTERN_C_END
