/*
 * Checks the pure functions that turn X button numbers and axis masks into event kinds. Buttons
 * feed two of them: one names the kind of a press, the other folds presses and releases into a
 * mask of held buttons. That mask is then what decides whether a movement counts as a plain move
 * or as a drag. Axis masks are tested apart from these, against the list of scroll axes of the
 * device.
 */
#include "event_kinds_x11.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace handpulse::x11 {
namespace {

// Numbers outside the usual ones, 0 and 255 included, count as other buttons instead of being
// rejected.
TEST(ButtonPressType, LeftRightWheelAndOther) {
    EXPECT_EQ(buttonPressType(1), leftMouseDown);
    EXPECT_EQ(buttonPressType(2), otherMouseDown);
    EXPECT_EQ(buttonPressType(3), rightMouseDown);
    for (std::uint32_t wheel : {4U, 5U, 6U, 7U}) {
        EXPECT_EQ(buttonPressType(wheel), scrollWheel) << "button " << wheel;
    }
    EXPECT_EQ(buttonPressType(8), otherMouseDown);
    EXPECT_EQ(buttonPressType(9), otherMouseDown);
    EXPECT_EQ(buttonPressType(0), otherMouseDown);
    EXPECT_EQ(buttonPressType(255), otherMouseDown);
}

// Button n is held as bit n, so bit 0 stays unused and buttons 1 and 3 together give binary 1010.
TEST(HeldButtons, PressAndReleaseTrackEachButton) {
    std::uint32_t held = 0;
    held = heldAfter(held, 1, true);
    held = heldAfter(held, 3, true);
    EXPECT_EQ(held, (1U << 1) | (1U << 3));
    held = heldAfter(held, 1, false);
    EXPECT_EQ(held, 1U << 3);
    held = heldAfter(held, 3, false);
    EXPECT_EQ(held, 0U);
    EXPECT_EQ(heldAfter(0, 2, false), 0U) << "a release without a press";
}

TEST(HeldButtons, WheelAndUntrackableButtonsAreNeverHeld) {
    // 32 is the first number without a bit in the 32-bit mask; shifting by it or more is undefined
    // in C++.
    for (std::uint32_t button : {4U, 5U, 6U, 7U, 32U, 40U, 0xFFFFFFFFU}) {
        EXPECT_EQ(heldAfter(0, button, true), 0U) << "button " << button;
    }
    EXPECT_EQ(heldAfter(1U << 1, 5, false), 1U << 1) << "the wheel leaves a held button held";
}

TEST(MotionType, MovementOrTheDragOfTheHeldButton) {
    EXPECT_EQ(motionType(0), mouseMoved);
    EXPECT_EQ(motionType(1U << 1), leftMouseDragged);
    EXPECT_EQ(motionType(1U << 3), rightMouseDragged);
    EXPECT_EQ(motionType(1U << 2), otherMouseDragged);
    EXPECT_EQ(motionType(1U << 8), otherMouseDragged);
    // With several buttons held, left wins over right and right over the others.
    EXPECT_EQ(motionType((1U << 1) | (1U << 3)), leftMouseDragged);
    EXPECT_EQ(motionType((1U << 3) | (1U << 2)), rightMouseDragged);
}

struct MotionCase {
    const char* name;
    std::vector<std::uint32_t> mask;
    std::vector<std::uint16_t> scrollAxes;
    bool scrolled;
    bool moved;
};

void PrintTo(const MotionCase& c, std::ostream* out) {
    *out << c.name;
}

class MotionKindsTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionKindsTest, ScrollAxesScrollOtherAxesMove) {
    const MotionCase& c = GetParam();
    MotionKinds kinds = motionKinds(c.mask, c.scrollAxes);
    EXPECT_EQ(kinds.scrolled, c.scrolled);
    EXPECT_EQ(kinds.moved, c.moved);
}

// Axis n is bit n % 32 of word n / 32: axis 33 is bit 1 of the second word, axis 127 the top bit
// of the fourth. A mask with no bit set still counts as movement.
INSTANTIATE_TEST_SUITE_P(
    Valuators, MotionKindsTest,
    ::testing::Values(MotionCase{"XAndY", {0b11}, {}, false, true},
                      MotionCase{"XAndYOnAScrollingDevice", {0b11}, {2, 3}, false, true},
                      MotionCase{"VerticalScrollOnly", {0b1000}, {2, 3}, true, false},
                      MotionCase{"BothScrollAxes", {0b1100}, {2, 3}, true, false},
                      MotionCase{"MotionAndScrollTogether", {0b0101}, {2, 3}, true, true},
                      MotionCase{"ScrollAxisInTheSecondWord", {0, 1U << 1}, {33}, true, false},
                      MotionCase{"NoMaskAtAll", {}, {2, 3}, false, true},
                      MotionCase{"EmptyMask", {0}, {2}, false, true},
                      MotionCase{"AxisThatIsNotScrollOnAnotherDevice", {0b100}, {}, false, true},
                      MotionCase{"ScrollAxisListedTwice", {0b100}, {2, 2}, true, false},
                      MotionCase{"ScrollAxisBeyondTheMask", {0b1}, {40, 65535}, false, true},
                      MotionCase{"ManyWordsOneScroll", {0, 0, 0, 1U << 31}, {127}, true, false}));

} // namespace
} // namespace handpulse::x11
