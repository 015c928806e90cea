// The desktop of a Linux session: the first backend the session names that answers (see
// session_linux.hpp); the X server's when none does (a desktop with no frontmost application
// when there is none). A compositor that names an XWayland window as focused leaves its
// description to the X server, which tells that window's class as the client set it (KWin
// tells it in lower case) and whose answer is the one X11 desktops give; when the X server
// names no frontmost application, the compositor's answer stands.

#include "desktop.hpp"
#include "desktop_gnome.hpp"
#include "desktop_kwin.hpp"
#include "desktop_sway.hpp"
#include "desktop_wlr.hpp"
#include "desktop_x11.hpp"
#include "focused_window_linux.hpp"
#include "session_linux.hpp"

#include <cstdlib>
#include <utility>

namespace focusline {
namespace {

std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

class XWaylandDesktop final : public Desktop {
public:
    explicit XWaylandDesktop(FocusedWindow window)
        : x11_(x11::openX11Desktop()), own_(focusedWindowDesktop(std::move(window))) {}

    std::unique_ptr<Application> frontmostApplication() override {
        if (auto application = x11_->frontmostApplication()) {
            chosen_ = x11_.get();
            return application;
        }
        chosen_ = own_.get();
        return own_->frontmostApplication();
    }

    WindowList copyWindowInfo() override { return chosen_->copyWindowInfo(); }

private:
    std::unique_ptr<Desktop> x11_;
    std::unique_ptr<Desktop> own_;
    Desktop* chosen_ = own_.get();
};

std::unique_ptr<Desktop> desktopOf(std::optional<FocusedWindow> window) {
    if (!window) {
        return nullptr;
    }
    if (window->present && window->x11) {
        return std::make_unique<XWaylandDesktop>(std::move(*window));
    }
    return focusedWindowDesktop(std::move(*window));
}

std::unique_ptr<Desktop> open(Backend backend) {
    switch (backend) {
    case Backend::swayIpc:
        return sway::openSwayDesktop();
    case Backend::foreignToplevel:
        return wlr::openWlrDesktop();
    case Backend::kwin:
        return desktopOf(kwin::askKWin());
    case Backend::gnomeShell:
        return desktopOf(gnome::askGnomeShell());
    case Backend::x11:
        return x11::openX11Desktop();
    }
    return nullptr;
}

} // namespace

std::unique_ptr<Desktop> openDesktop() {
    const SessionNames names{variable("SWAYSOCK"), variable("WAYLAND_DISPLAY"),
                             variable("XDG_CURRENT_DESKTOP")};
    for (auto backend : backendsFor(names)) {
        if (auto desktop = open(backend)) {
            return desktop;
        }
    }
    return x11::openX11Desktop();
}

} // namespace focusline
