#pragma once
// CGEventTypes: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>
