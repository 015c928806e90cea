#pragma once

// How an X11 desktop's managed windows become the window list: which count as on screen, which
// layer each window type stands on, and where a window's title comes from. Plain values in,
// plain values out, so the rules are the same whatever fetched the facts.

#include "window_record.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace focusline {

// The window types a window manager recognises (_NET_WM_WINDOW_TYPE_*).
enum class WindowKind {
    normal,
    dialog,
    desktop,
    dock,
    toolbar,
    menu,
    utility,
    splash,
    dropdownMenu,
    popupMenu,
    tooltip,
    notification,
    combo,
    dragAndDrop,
};

// _NET_WM_DESKTOP's value for a window shown on every desktop.
inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

// The process id of an application whose process the server cannot tell.
inline constexpr std::int32_t unknownProcess = -1;

// What the X server says about one managed window, each fact absent when the window does not
// carry it (or carries it with the wrong type). A window that is not `detailed` is known by
// its owner alone.
struct XWindowFacts {
    bool detailed = true;
    bool viewable = false;                // mapped, and all its ancestors mapped
    bool hidden = false;                  // _NET_WM_STATE_HIDDEN
    bool keptAbove = false;               // _NET_WM_STATE_ABOVE
    bool keptBelow = false;               // _NET_WM_STATE_BELOW
    bool fullscreen = false;              // _NET_WM_STATE_FULLSCREEN
    std::optional<std::uint32_t> desktop; // _NET_WM_DESKTOP
    std::optional<WindowKind> kind;       // the first recognised _NET_WM_WINDOW_TYPE
    std::optional<std::int64_t> pid;      // the owning client's process id
    std::optional<std::string> netWmName; // _NET_WM_NAME, its bytes as stored
    std::optional<std::string> wmName;    // WM_NAME, already decoded to UTF-8
};

// Whether the resource `id` is the server's own, such as a root window, rather than a client's:
// the server's resources have the client bits all clear. No application owns them.
bool ownedByServer(std::uint32_t id, std::uint32_t clientBits);

// A window known by its owner alone (or by nothing, when its owner is not known either).
XWindowFacts ownerOnly(std::optional<std::int64_t> pid);

// Whether a window whose owner is `ownerPid` (nothing: not known yet) can give the title of
// the application whose process is `applicationPid`; only such windows need describing.
bool mayHoldTitle(std::optional<std::int64_t> ownerPid, std::int32_t applicationPid);

// The window layer, in the numbering of macOS window levels: 0 for normal and dialog windows
// (and those without a type), other levels for docks, menus, tooltips and the like, and for
// windows kept above or below the others. A fullscreen window of a normal type is on layer 0
// whether or not it is also kept above or below: it is what the screen shows (and some window
// managers keep every focused fullscreen window above).
std::int64_t layerOf(const XWindowFacts& window);

// Viewable, not hidden, not a desktop window, and on the current desktop or on all of them.
// Without a current desktop, or without a desktop of its own, a window counts as on it.
bool onScreen(const XWindowFacts& window, std::optional<std::uint32_t> currentDesktop);

// _NET_WM_NAME with every ill-formed UTF-8 sequence replaced, else WM_NAME, else nothing.
std::optional<std::string> titleOf(const XWindowFacts& window);

// Whether the window's title could matter: its record, given a title, would pass the window
// scan for the application whose process is `applicationPid`. Only such windows' titles are
// read, as a title is the one fact of a window that may run to megabytes.
bool titleMatters(const XWindowFacts& window, std::optional<std::uint32_t> currentDesktop,
                  std::int32_t applicationPid);

// The window's record in the window list; nothing when the window is not on screen.
std::optional<WindowRecord> recordOf(const XWindowFacts& window,
                                     std::optional<std::uint32_t> currentDesktop);

// The window list from the windows front to back: only the windows on screen, each with its
// owner's process id and its title where known and its layer; a window known by its owner
// alone is listed with the owner alone.
std::vector<WindowElement> windowListOf(const std::vector<XWindowFacts>& frontToBack,
                                        std::optional<std::uint32_t> currentDesktop);

// The target of a process's /proc/PID/exe, nothing when it cannot be read.
using ExecutableReader = std::function<std::optional<std::string>(std::int32_t pid)>;

// The application's executable: that of `owner`, the process owning the active window; when
// that one cannot be read (the process is gone: a program that opened the display, then
// forked, and the parent left), that of `named`, the process the window names in
// _NET_WM_PID, if it lives. Windows are still matched by `owner`.
std::optional<std::string> applicationPath(std::optional<std::int32_t> owner,
                                           std::optional<std::int32_t> named,
                                           const ExecutableReader& executableOf);

} // namespace focusline
