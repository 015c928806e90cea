#pragma once

// What focusline's GNOME Shell extension says of the focused window, and where it says it. The
// extension owns a name of its own on the session bus and offers one read-only method there.

#include "fields_dbus.hpp"
#include "focused_window_linux.hpp"

#include <optional>

namespace focusline::gnome {

inline constexpr const char* extensionName = "org.desktop_probes.Focusline";
inline constexpr const char* extensionPath = "/org/desktop_probes/Focusline";
inline constexpr const char* extensionInterface = "org.desktop_probes.Focusline";
inline constexpr const char* focusedWindowMember = "FocusedWindow";

// The reply of FocusedWindow, (bssib): whether a window has the focus, its title, its
// application's name (its WM_CLASS class, or a native window's app id), its pid (0 or less:
// not known) and whether it is an X11 window. Nothing when the reply is of another form.
std::optional<FocusedWindow> windowOf(const dbus::Fields& reply);

} // namespace focusline::gnome
