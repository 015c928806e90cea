#pragma once
// AudioHardware: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>
