#pragma once
// CGWindow: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>
