#pragma once
// CFDictionary: declared as the backends need it.
#include "CFBase.h"
