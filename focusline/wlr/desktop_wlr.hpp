#pragma once

// The desktop as a wlroots compositor lists it through the foreign-toplevel protocol, on the
// Wayland display $WAYLAND_DISPLAY names.

#include "desktop.hpp"

#include <chrono>
#include <memory>

namespace focusline::wlr {

// How long the compositor has to tell its globals and every toplevel's initial details.
inline constexpr std::chrono::milliseconds answerTime{450};

// The compositor's desktop, read once; nothing when WAYLAND_DISPLAY is unset, names no
// compositor, or names one that does not offer the protocol (or does not say so in time), so
// the next backend can be tried. A compositor that fails once it offered the protocol gives
// what it had told by then.
std::unique_ptr<Desktop> openWlrDesktop();

} // namespace focusline::wlr
