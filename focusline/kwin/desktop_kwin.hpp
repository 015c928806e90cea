#pragma once

// KWin's active window, asked through a script that KWin loads, runs and unloads.

#include "focused_window_linux.hpp"

#include <chrono>
#include <optional>

namespace focusline::kwin {

// How long KWin has to load the script and answer, and then to unload it: together the whole
// of a run's try of KWin.
inline constexpr std::chrono::milliseconds answerTime{700};
inline constexpr std::chrono::milliseconds unloadTime{200};

// The active window as KWin tells it; nothing when no KWin owns its name on the session bus,
// it refuses the script, or no answer of the right form comes in time, so the next backend can
// be tried. The script is unloaded on every ending once KWin may have loaded it.
std::optional<FocusedWindow> askKWin();

} // namespace focusline::kwin
