#pragma once

// The desktop as sway tells it over its IPC socket ($SWAYSOCK).

#include "desktop.hpp"

#include <chrono>
#include <memory>

namespace focusline::sway {

// How long sway has to answer GET_TREE, the whole reply included.
inline constexpr std::chrono::milliseconds answerTime{450};

// sway's desktop, read once; nothing when SWAYSOCK is unset or names a socket that does not
// answer, so the next backend can be tried. A socket that answers and then fails gives a
// desktop with no frontmost application.
std::unique_ptr<Desktop> openSwayDesktop();

} // namespace focusline::sway
