#include "attribution_linux.hpp"

#include <cstddef>

namespace handpulse::chooser {

Kind kindOf(EventType type) {
    switch (type) {
    case keyDown:
    case flagsChanged:
        return Kind::key;
    case scrollWheel:
        return Kind::wheel;
    case leftMouseDown:
    case rightMouseDown:
    case otherMouseDown:
        return Kind::button;
    case mouseMoved:
    case leftMouseDragged:
    case rightMouseDragged:
    case otherMouseDragged:
        return Kind::motion;
    default:
        return Kind::none;
    }
}

void Attribution::deviceInput(EventType type, bool virtualDevice, double now) {
    Kind kind = kindOf(type);
    if (kind == Kind::none) {
        return;
    }
    auto index = static_cast<std::size_t>(kind);
    (virtualDevice ? lastVirtual_ : lastReal_)[index] = now;
}

bool Attribution::fromVirtualDevice(EventType type, double now) const {
    Kind kind = kindOf(type);
    if (kind == Kind::none) {
        return false;
    }
    auto index = static_cast<std::size_t>(kind);
    double since = now - sameInputWithin;
    return lastVirtual_[index] >= since && lastReal_[index] < since;
}

} // namespace handpulse::chooser
