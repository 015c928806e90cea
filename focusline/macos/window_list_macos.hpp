#pragma once

// The window list as CoreGraphics gives it, for the macOS desktop.

#include "desktop.hpp"

namespace focusline {

// CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly |
// kCGWindowListExcludeDesktopElements, kCGNullWindowID), converted and released.
WindowList copyOnScreenWindowList();

} // namespace focusline
