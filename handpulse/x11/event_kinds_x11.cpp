#include "event_kinds_x11.hpp"

#include <bit>
#include <cstddef>
#include <vector>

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
    // The scroll axes as a mask of their own, so the work grows with the sizes of the two
    // lists and not with their product, and an axis listed twice counts once.
    std::vector<std::uint32_t> scrolling(mask.size(), 0);
    for (std::uint16_t axis : scrollAxes) {
        std::size_t word = axis / 32U;
        if (word < scrolling.size()) {
            scrolling[word] |= 1U << (axis % 32U);
        }
    }
    std::size_t changed = 0;
    std::size_t scrolled = 0;
    for (std::size_t word = 0; word < mask.size(); ++word) {
        changed += static_cast<std::size_t>(std::popcount(mask[word]));
        scrolled += static_cast<std::size_t>(std::popcount(mask[word] & scrolling[word]));
    }
    MotionKinds kinds;
    kinds.scrolled = scrolled > 0;
    kinds.moved = changed == 0 || changed > scrolled;
    return kinds;
}

} // namespace handpulse::x11
