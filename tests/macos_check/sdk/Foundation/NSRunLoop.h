#pragma once
// NSRunLoop: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"
