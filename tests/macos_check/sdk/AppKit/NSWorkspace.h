#pragma once
// NSWorkspace: declared as the backends need it.
#include <Foundation/Foundation.h>
