#pragma once

// The one window a compositor names as focused, as KWin's script and GNOME's extension
// describe it, and the desktop it makes: the frontmost application is that window's process,
// named as the compositor knows it; the window list is that window alone, on the normal layer.

#include "desktop.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace focusline {

struct FocusedWindow {
    bool present = false;            // some window has the focus
    std::optional<std::string> name; // the application's name as the compositor knows it
    std::optional<std::string> title;
    std::optional<std::int32_t> pid;
    bool x11 = false; // an XWayland window, which its X server describes too

    bool operator==(const FocusedWindow&) const = default;
};

// The window list of that desktop: nothing without a focused window, else its one record.
WindowList windowListOf(const FocusedWindow& window);

std::unique_ptr<Desktop> focusedWindowDesktop(FocusedWindow window);

} // namespace focusline
