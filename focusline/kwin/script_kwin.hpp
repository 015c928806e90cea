#pragma once

// The script KWin runs for one run of focusline, and what its answer says. KWin loads scripts
// from files and runs them in its own JavaScript engine; the script looks at the active window
// once, calls this connection back with what it saw, and unloads itself. Plain values in and
// out, so the rules hold whatever carried the answer.

#include "fields_dbus.hpp"
#include "focused_window_linux.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace focusline::kwin {

// Where the script's answer comes: a method call on this connection.
inline constexpr const char* answerPath = "/org/desktop_probes/Focusline";
inline constexpr const char* answerInterface = "org.desktop_probes.Focusline.KWin";
inline constexpr const char* answerMember = "Window";

// The script that answers the connection `service` (its unique name) with the active window,
// tagged with `name`, the name it is loaded under, and then unloads itself: a run that ends
// before it can unload the script (killed, or ended by its deadline) leaves nothing loaded.
// Plasma 5 names the active window workspace.activeClient, Plasma 6 workspace.activeWindow.
std::string scriptText(std::string_view service, std::string_view name);

// The window an answer describes: text fields only, the first the script's name, then whether
// a window is active, its caption, its resource class, its desktop file name, its pid and
// whether it is an X11 window. A native window is named by its resource class (its app id),
// else by its desktop file name. Nothing when the answer is of another form or another
// script's.
std::optional<FocusedWindow> windowOf(const dbus::Fields& answer, std::string_view name);

} // namespace focusline::kwin
