#pragma once
// CFNumber: declared as the backends need it.
#include "CFBase.h"
