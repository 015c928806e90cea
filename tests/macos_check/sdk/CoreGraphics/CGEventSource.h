#pragma once
// CGEventSource: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>
