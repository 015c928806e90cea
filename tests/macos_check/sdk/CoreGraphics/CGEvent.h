#pragma once
// CGEvent: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>
