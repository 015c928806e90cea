/*
 * Checks how a list of event types becomes a bit mask, how one delivered event changes the shared
 * tap flags, and how installation ties the two together. The classification tests pass a fake
 * event and a counting reader to observe, which consults the global mask and own process id and
 * then sets tapReal, tapProgram or neither. Those globals outlive a test, so they have to be put
 * in a known state before events are delivered. The installation tests pass a lambda in place of
 * the platform's installer and look at the globals during and after the call.
 */
#include "observer.hpp"
#include "scripted_readings.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace handpulse {
namespace {

// ---- the mask ----

struct MaskCase {
    const char* name;
    TypeList types;
    EventMask expected;
};

// Names the case in test output.
void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.name;
}

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, OneBitPerTypeUpTo63) {
    EXPECT_EQ(buildMask(GetParam().types), GetParam().expected);
}

// For the observed types, bits 1, 3, 5, 6 and 7 give 0xEA, and bits 22, 25 and 27 add 0x400000,
// 0x2000000 and 0x8000000, together 0xA4000EA. A type of 64 or more has no bit in the mask and
// must be skipped before the shift, which would be undefined for it.
INSTANTIATE_TEST_SUITE_P(
    Types, MaskTest,
    ::testing::Values(MaskCase{"ObservedTypes", mouseTypeList(), 0xA4000EA},
                      MaskCase{"Empty", {}, 0}, MaskCase{"TypeZero", {0}, 1},
                      MaskCase{"Type63IsTheTopBit", {63}, EventMask{1} << 63},
                      MaskCase{"SixtyFourAndAboveAddNothing",
                               {64, 65, 100, tapDisabledByTimeout, tapDisabledByUserInput},
                               0},
                      MaskCase{"MixedWithTooLarge", {5, 64, 22, 0x80000000U}, 0x400020},
                      MaskCase{"RepeatedType", {5, 5}, 0x20}));

TEST(MouseTypes, MovesThenClicksThenScrollWheel) {
    // The comparison depends on order, which the mask test cannot see because its bits come out
    // the same in any order.
    EXPECT_EQ(mouseTypeList(), (TypeList{5, 6, 7, 27, 1, 3, 25, 22}));
}

// ---- the classification ----

constexpr std::int64_t ownPid = 777;
constexpr std::int64_t otherPid = 4242;

// A stand-in for the platform's event: its source process id, and whether it was read.
struct FakeEvent {
    std::int64_t pid = 0;
    int reads = 0;
};

// Counts each read, so a test can tell an event that was ignored unread from one that was read and
// set no flag.
std::int64_t readFake(void* event) {
    auto* fake = static_cast<FakeEvent*>(event);
    ++fake->reads;
    return fake->pid;
}

class ObserveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts with tapWorks true so that a test can notice if observe changes it. resetState
        // leaves mouseTypes, mask and me alone, hence the assignments that follow.
        testing::resetState(true);
        mouseTypes = mouseTypeList();
        mask = buildMask(mouseTypes);
        me = ownPid;
    }

    void deliver(EventType type, std::int64_t pid, int expectedReads) {
        FakeEvent event{pid};
        observe(type, &event, readFake);
        EXPECT_EQ(event.reads, expectedReads) << "type " << type << " pid " << pid;
    }
};

struct ObserveCase {
    const char* name;
    EventType type;
    std::int64_t pid;
    bool real;
    bool program;
};

// Names the case in test output.
void PrintTo(const ObserveCase& c, std::ostream* out) {
    *out << c.name;
}

class ObserveOne : public ObserveTest, public ::testing::WithParamInterface<ObserveCase> {};

TEST_P(ObserveOne, SetsAtMostTheFlagOfItsSource) {
    const ObserveCase& c = GetParam();
    // The range check comes first because the shift is only defined up to 63. Type 22 finds its
    // bit set and expects one read; type 64 stops at the check and expects none.
    bool member = c.type <= 63 && ((mask >> c.type) & 1U) != 0;
    deliver(c.type, c.pid, member ? 1 : 0);
    EXPECT_EQ(tapReal, c.real);
    EXPECT_EQ(tapProgram, c.program);
    EXPECT_TRUE(tapWorks);
}

// Pid 0 sets tapReal, our own pid sets nothing, and other values, -1 included, set tapProgram.
INSTANTIATE_TEST_SUITE_P(
    Events, ObserveOne,
    ::testing::Values(
        ObserveCase{"MovedFromDevices", mouseMoved, 0, true, false},
        ObserveCase{"MovedFromAnotherProcess", mouseMoved, otherPid, false, true},
        ObserveCase{"MovedByOurselves", mouseMoved, ownPid, false, false},
        ObserveCase{"NegativePidIsAnotherProcess", mouseMoved, -1, false, true},
        ObserveCase{"ScrollFromDevices", scrollWheel, 0, true, false},
        ObserveCase{"ScrollFromAnotherProcess", scrollWheel, otherPid, false, true},
        ObserveCase{"LeftDownFromDevices", leftMouseDown, 0, true, false},
        ObserveCase{"OtherDraggedFromAnotherProcess", otherMouseDragged, otherPid, false, true},
        ObserveCase{"KeyDownIsNotObserved", keyDown, 0, false, false},
        ObserveCase{"LeftUpIsNotObserved", leftMouseUp, otherPid, false, false},
        ObserveCase{"FlagsChangedIsNotObserved", flagsChanged, 0, false, false},
        ObserveCase{"Type64IsNotObserved", 64, 0, false, false},
        ObserveCase{"DisabledByTimeoutIsIgnored", tapDisabledByTimeout, 0, false, false},
        ObserveCase{"DisabledByUserInputIsIgnored", tapDisabledByUserInput, otherPid, false,
                    false}));

TEST_F(ObserveTest, OnlyTheTapDisabledNoticesAskForTheTapAgain) {
    for (EventType notice : {tapDisabledByTimeout, tapDisabledByUserInput}) {
        // With a foreign pid, a notice mistaken for input would set tapProgram.
        FakeEvent event{otherPid};
        EXPECT_TRUE(observe(notice, &event, readFake)) << "notice " << notice;
        EXPECT_EQ(event.reads, 0);
    }
    EXPECT_FALSE(tapReal);
    EXPECT_FALSE(tapProgram);
    for (EventType type :
         {mouseMoved, scrollWheel, keyDown, leftMouseUp, EventType{64}, EventType{0xFFFFFFFD}}) {
        FakeEvent event{0};
        EXPECT_FALSE(observe(type, &event, readFake)) << "type " << type;
    }
}

TEST_F(ObserveTest, EveryObservedTypeCounts) {
    for (EventType type : mouseTypeList()) {
        // Clears the flags between types, since one left set by the previous type would hide a
        // type that is not counted. The mask from SetUp stays.
        testing::resetState(true);
        deliver(type, 0, 1);
        EXPECT_TRUE(tapReal) << "type " << type;
        deliver(type, otherPid, 1);
        EXPECT_TRUE(tapProgram) << "type " << type;
    }
}

TEST_F(ObserveTest, FlagsAccumulateAndAreNeverCleared) {
    deliver(mouseMoved, otherPid, 1);
    deliver(mouseMoved, otherPid, 1);
    deliver(leftMouseDown, 0, 1);
    // Our own event is read but sets no flag, and it must not clear the two already set.
    deliver(scrollWheel, ownPid, 1);
    deliver(keyDown, 0, 0);
    EXPECT_TRUE(tapReal);
    EXPECT_TRUE(tapProgram);
}

TEST_F(ObserveTest, MembershipFollowsTheMask) {
    // mouseTypes still holds the mouse list here, so the results show that the mask alone decides.
    mask = buildMask({keyDown});
    deliver(keyDown, 0, 1);
    deliver(mouseMoved, otherPid, 0);
    EXPECT_TRUE(tapReal);
    EXPECT_FALSE(tapProgram);
}

TEST_F(ObserveTest, HandsThePlatformEventThrough) {
    // Static, so the lambda can write it without a capture and still convert to a plain function
    // pointer.
    static void* seen = nullptr;
    int event = 0;
    observe(mouseMoved, &event, [](void* e) -> std::int64_t {
        seen = e;
        return 0;
    });
    EXPECT_EQ(seen, &event);
}

// ---- installation ----

TEST(SetUpTap, AsksForTheMaskAndTheClassification) {
    testing::resetState(false);
    // Emptied so that the values checked below can only come from setUpTap.
    mouseTypes.clear();
    mask = 0;
    onMouse = nullptr;
    int calls = 0;
    // These checks run inside the installer call: the type list is already filled, while tapWorks
    // stays false until the installer has returned true.
    setUpTap([&](EventMask asked, TapCallback callback) {
        ++calls;
        EXPECT_EQ(asked, 0xA4000EAU);
        EXPECT_EQ(callback, &observe);
        EXPECT_EQ(mouseTypes, mouseTypeList());
        EXPECT_FALSE(tapWorks);
        return true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(tapWorks);
    EXPECT_EQ(mask, 0xA4000EAU);
    EXPECT_EQ(onMouse, &observe);
}

TEST(SetUpTap, NoTapLeavesTapWorksFalse) {
    testing::resetState(false);
    setUpTap([](EventMask, TapCallback) { return false; });
    EXPECT_FALSE(tapWorks);
    EXPECT_EQ(onMouse, &observe);
}

} // namespace
} // namespace handpulse
