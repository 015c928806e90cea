#pragma once
// NSDictionary: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"
