#include "x_event_kinds.hpp"

#include <algorithm>

namespace handpulse::x11 {

bool isScrollButton(std::uint32_t button) {
    return button >= 4 && button <= 7;
}

EventType buttonPressType(std::uint32_t button) {
    if (isScrollButton(button)) {
        return scrollWheel;
    }
    if (button == 1) {
        return leftMouseDown;
    }
    return button == 3 ? rightMouseDown : otherMouseDown;
}

std::uint32_t heldAfter(std::uint32_t held, std::uint32_t button, bool pressed) {
    if (isScrollButton(button) || button > 31) {
        return held;
    }
    std::uint32_t bit = 1U << button;
    return pressed ? held | bit : held & ~bit;
}

EventType motionType(std::uint32_t heldButtons) {
    if ((heldButtons & (1U << 1)) != 0) {
        return leftMouseDragged;
    }
    if ((heldButtons & (1U << 3)) != 0) {
        return rightMouseDragged;
    }
    return heldButtons != 0 ? otherMouseDragged : mouseMoved;
}

MotionKinds motionKinds(std::span<const std::uint32_t> mask,
                        std::span<const std::uint16_t> scrollAxes) {
    MotionKinds kinds;
    bool anyAxis = false;
    for (std::size_t word = 0; word < mask.size(); ++word) {
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if ((mask[word] & (1U << bit)) == 0) {
                continue;
            }
            anyAxis = true;
            auto axis = word * 32 + bit;
            bool scrollAxis = std::any_of(scrollAxes.begin(), scrollAxes.end(),
                                          [axis](std::uint16_t a) { return a == axis; });
            kinds.scrolled = kinds.scrolled || scrollAxis;
            kinds.moved = kinds.moved || !scrollAxis;
        }
    }
    kinds.moved = kinds.moved || !anyAxis;
    return kinds;
}

} // namespace handpulse::x11
