#pragma once
// CFMachPort: declared as the backends need it.
#include "CFBase.h"
