#pragma once
// CFString: declared as the backends need it.
#include "CFBase.h"
