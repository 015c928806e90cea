#include "desktop_gnome.hpp"

#include "answer_gnome.hpp"
#include "bus_dbus.hpp"

namespace focusline::gnome {

std::optional<FocusedWindow> askGnomeShell() {
    const auto deadline = std::chrono::steady_clock::now() + answerTime;
    auto bus = dbus::Bus::session();
    if (!bus) {
        return std::nullopt;
    }
    const dbus::Target target{extensionName, extensionPath, extensionInterface,
                              focusedWindowMember};
    auto asked = bus->call(target, {});
    if (!asked) {
        return std::nullopt;
    }
    bus->runUntil([&] { return bus->reply(*asked).state != dbus::Reply::State::awaited; },
                  deadline);
    const auto& reply = bus->reply(*asked);
    if (reply.state != dbus::Reply::State::returned) {
        return std::nullopt;
    }
    return windowOf(reply.fields);
}

} // namespace focusline::gnome
