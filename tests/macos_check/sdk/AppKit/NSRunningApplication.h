#pragma once
// NSRunningApplication: declared as the backends need it.
#include <Foundation/Foundation.h>
