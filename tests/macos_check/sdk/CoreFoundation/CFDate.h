#pragma once
// CFDate: declared as the backends need it.
#include "CFBase.h"

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
