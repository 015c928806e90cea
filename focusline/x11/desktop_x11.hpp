#pragma once

// The desktop as an X11 server and its EWMH window manager describe it.

#include "desktop.hpp"

#include <memory>

namespace focusline::x11 {

// Connects to $DISPLAY; a desktop with no frontmost application when there is none.
std::unique_ptr<Desktop> openX11Desktop();

} // namespace focusline::x11
