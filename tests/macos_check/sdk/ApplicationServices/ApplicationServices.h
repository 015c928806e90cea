#pragma once
// ApplicationServices umbrella: CoreGraphics is part of it.
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
