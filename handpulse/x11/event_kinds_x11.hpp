#pragma once

// How X input events map onto the event types: which button is which press, what motion is
// while buttons are held, and when valuator motion is scrolling. Plain values only, so the
// mapping is tested without a server.

#include "event_types.hpp"

#include <cstdint>
#include <span>

namespace handpulse::x11 {

// Buttons 4 to 7 are the wheel's four directions.
bool isScrollButton(std::uint32_t button);

// 1 is the left button, 3 the right one, the wheel scrolls, every other button is "other".
EventType buttonPressType(std::uint32_t button);

// The set of held buttons (bit n for button n) after a press or release. Wheel buttons are never
// held; buttons above 31 are not tracked.
std::uint32_t heldAfter(std::uint32_t held, std::uint32_t button, bool pressed);

// Movement, or the drag of the held button: left before right before any other.
EventType motionType(std::uint32_t heldButtons);

struct MotionKinds {
    bool scrolled = false; // a scroll axis changed
    bool moved = false;    // another axis changed, or none is named
};

// What a raw motion event with valuator mask `mask` (bit n for valuator n) is, on a device whose
// scroll axes are `scrollAxes`.
MotionKinds motionKinds(std::span<const std::uint32_t> mask,
                        std::span<const std::uint16_t> scrollAxes);

} // namespace handpulse::x11
