#pragma once
// AppKit umbrella.
#include <Foundation/Foundation.h>
#include "NSRunningApplication.h"
#include "NSWorkspace.h"
