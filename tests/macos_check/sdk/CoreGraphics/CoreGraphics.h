#pragma once
// CoreGraphics umbrella.
#include "CGEventTypes.h"
#include "CGWindow.h"
#include "CGEvent.h"
#include "CGEventSource.h"
