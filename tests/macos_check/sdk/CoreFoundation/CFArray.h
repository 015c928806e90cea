#pragma once
// CFArray: declared as the backends need it.
#include "CFBase.h"
