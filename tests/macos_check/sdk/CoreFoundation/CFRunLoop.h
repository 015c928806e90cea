#pragma once
// CFRunLoop: declared as the backends need it.
#include "CFBase.h"
