#pragma once
// CFDate: declared as the backends need it.
#include "CFBase.h"

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

CF_EXTERN_C_BEGIN
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);
CF_EXTERN_C_END
