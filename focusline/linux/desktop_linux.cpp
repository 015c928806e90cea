// The desktop of a Linux session: sway's own IPC when $SWAYSOCK names a socket that answers;
// else the foreign-toplevel protocol of the Wayland compositor $WAYLAND_DISPLAY names, when it
// offers it; else the X server's (a desktop with no frontmost application when there is none).

#include "desktop.hpp"
#include "desktop_sway.hpp"
#include "desktop_wlr.hpp"
#include "desktop_x11.hpp"

namespace focusline {

std::unique_ptr<Desktop> openDesktop() {
    if (auto desktop = sway::openSwayDesktop()) {
        return desktop;
    }
    if (auto desktop = wlr::openWlrDesktop()) {
        return desktop;
    }
    return x11::openX11Desktop();
}

} // namespace focusline
