#pragma once
// NSArray: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"
