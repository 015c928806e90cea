#pragma once
// CFString: declared as the backends need it.
#include "CFBase.h"

CF_EXTERN_C_BEGIN
CFTypeID CFStringGetTypeID(void);
CFIndex CFStringGetLength(CFStringRef theString);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer);
CF_EXTERN_C_END
