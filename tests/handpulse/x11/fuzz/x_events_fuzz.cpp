// Any button numbers, presses and releases, and any valuator masks on devices with any scroll
// axes go through the X event mapping. A press is a left, right or other click or scrolling as
// its number says; the held buttons change only in the bit of a trackable button; the motion
// type follows the held buttons; and a motion event scrolls when a scroll axis changed and moves
// when another axis did or none is named.

#include "event_kinds_x11.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

using namespace handpulse;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::uint32_t anyButton(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint32_t>(0, 40)
                              : data.ConsumeIntegral<std::uint32_t>();
}

void checkButtons(FuzzedDataProvider& data) {
    std::uint32_t held = data.ConsumeIntegral<std::uint32_t>();
    for (int i = data.ConsumeIntegralInRange(0, 32); i > 0; --i) {
        std::uint32_t button = anyButton(data);
        bool pressed = data.ConsumeBool();
        bool wheel = button >= 4 && button <= 7;

        EventType press = x11::buttonPressType(button);
        require(press == (wheel         ? scrollWheel
                          : button == 1 ? leftMouseDown
                          : button == 3 ? rightMouseDown
                                        : otherMouseDown));

        std::uint32_t after = x11::heldAfter(held, button, pressed);
        if (wheel || button > 31) {
            require(after == held);
        } else {
            std::uint32_t bit = 1U << button;
            require((after & ~bit) == (held & ~bit));
            require(((after & bit) != 0) == pressed);
        }
        held = after;

        EventType motion = x11::motionType(held);
        require(motion == ((held & 2U) != 0   ? leftMouseDragged
                           : (held & 8U) != 0 ? rightMouseDragged
                           : held != 0        ? otherMouseDragged
                                              : mouseMoved));
    }
}

void checkMotion(FuzzedDataProvider& data) {
    std::vector<std::uint32_t> mask(data.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::uint32_t& word : mask) {
        word = data.ConsumeBool() ? 1U << data.ConsumeIntegralInRange(0, 31)
                                  : data.ConsumeIntegral<std::uint32_t>();
    }
    std::vector<std::uint16_t> axes(data.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::uint16_t& axis : axes) {
        axis = data.ConsumeBool() ? data.ConsumeIntegralInRange<std::uint16_t>(0, 300)
                                  : data.ConsumeIntegral<std::uint16_t>();
    }

    x11::MotionKinds kinds = x11::motionKinds(mask, axes);

    bool scrollChanged = false;
    bool otherChanged = false;
    bool anyChanged = false;
    for (std::size_t axis = 0; axis < mask.size() * 32; ++axis) {
        if ((mask[axis / 32] >> (axis % 32) & 1U) == 0) {
            continue;
        }
        anyChanged = true;
        bool scroll = std::find(axes.begin(), axes.end(), axis) != axes.end();
        scrollChanged = scrollChanged || scroll;
        otherChanged = otherChanged || !scroll;
    }
    require(kinds.scrolled == scrollChanged);
    require(kinds.moved == (otherChanged || !anyChanged));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    while (data.remaining_bytes() > 0) {
        if (data.ConsumeBool()) {
            checkButtons(data);
        } else {
            checkMotion(data);
        }
    }
    return 0;
}
