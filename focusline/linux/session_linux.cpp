#include "session_linux.hpp"

namespace focusline {
namespace {

bool named(std::optional<std::string_view> value) {
    return value && !value->empty();
}

} // namespace

bool namesDesktop(std::optional<std::string_view> currentDesktop, std::string_view desktop) {
    if (!currentDesktop) {
        return false;
    }
    std::string_view rest = *currentDesktop;
    for (;;) {
        auto colon = rest.find(':');
        if (rest.substr(0, colon) == desktop) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(colon + 1);
    }
}

std::vector<Backend> backendsFor(const SessionNames& names) {
    std::vector<Backend> backends;
    if (named(names.swaySocket)) {
        backends.push_back(Backend::swayIpc);
    }
    if (named(names.waylandDisplay)) {
        const bool kde = namesDesktop(names.currentDesktop, "KDE");
        const bool gnome = namesDesktop(names.currentDesktop, "GNOME");
        if (!kde && !gnome) {
            backends.push_back(Backend::foreignToplevel);
        }
        if (kde) {
            backends.push_back(Backend::kwin);
        }
        if (gnome) {
            backends.push_back(Backend::gnomeShell);
        }
    }
    backends.push_back(Backend::x11);
    return backends;
}

} // namespace focusline
