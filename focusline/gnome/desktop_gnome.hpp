#pragma once

// The focused window of GNOME Shell, asked of focusline's extension.

#include "focused_window_linux.hpp"

#include <chrono>
#include <optional>

namespace focusline::gnome {

// How long the bus and the extension have to answer.
inline constexpr std::chrono::milliseconds answerTime{500};

// The focused window as the extension tells it; nothing when the extension's name has no
// owner (the extension not enabled), it refuses, or no reply of the right form comes in time,
// so the next backend can be tried.
std::optional<FocusedWindow> askGnomeShell();

} // namespace focusline::gnome
