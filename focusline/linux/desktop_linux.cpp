// The desktop of a Linux session: the X server's.

#include "desktop.hpp"
#include "desktop_x11.hpp"

namespace focusline {

std::unique_ptr<Desktop> openDesktop() {
    return x11::openX11Desktop();
}

} // namespace focusline
