#pragma once

// Which desktops a Linux session names, and so which backends are tried, in order: sway's IPC,
// the wlroots foreign-toplevel protocol, KWin, the GNOME Shell extension, then the X server.
// Each is tried only where the session is of its kind, so that no desktop pays for the tries
// of another: sway's IPC where SWAYSOCK names a socket; on a Wayland display (WAYLAND_DISPLAY),
// KWin where XDG_CURRENT_DESKTOP names KDE, the extension where it names GNOME, and the
// foreign-toplevel protocol where it names neither (neither offers the protocol); the X server
// last, always.

#include <optional>
#include <string_view>
#include <vector>

namespace focusline {

enum class Backend { swayIpc, foreignToplevel, kwin, gnomeShell, x11 };

struct SessionNames {
    std::optional<std::string_view> swaySocket;     // SWAYSOCK
    std::optional<std::string_view> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string_view> currentDesktop; // XDG_CURRENT_DESKTOP
};

// Whether the colon-separated list XDG_CURRENT_DESKTOP holds `desktop` (case as given).
bool namesDesktop(std::optional<std::string_view> currentDesktop, std::string_view desktop);

std::vector<Backend> backendsFor(const SessionNames& names);

} // namespace focusline
