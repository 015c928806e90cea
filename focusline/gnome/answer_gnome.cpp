#include "answer_gnome.hpp"

#include "text.hpp"

#include <cstdint>
#include <string>

namespace focusline::gnome {

std::optional<FocusedWindow> windowOf(const dbus::Fields& reply) {
    if (reply.size() != 5) {
        return std::nullopt;
    }
    const auto* present = std::get_if<bool>(&reply[0]);
    const auto* title = std::get_if<std::string>(&reply[1]);
    const auto* name = std::get_if<std::string>(&reply[2]);
    const auto* pid = std::get_if<std::int64_t>(&reply[3]);
    const auto* x11 = std::get_if<bool>(&reply[4]);
    if (present == nullptr || title == nullptr || name == nullptr || pid == nullptr ||
        x11 == nullptr) {
        return std::nullopt;
    }
    FocusedWindow window;
    if (!*present) {
        return window;
    }
    window.present = true;
    window.title = fromUtf8(*title);
    if (!name->empty()) {
        window.name = fromUtf8(*name);
    }
    if (auto exact = exactInt32(Value(*pid)); exact && *exact > 0) {
        window.pid = exact;
    }
    window.x11 = *x11;
    return window;
}

} // namespace focusline::gnome
