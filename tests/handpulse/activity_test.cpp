/*
 * Checks since(), decide() and reportLine() against scripted event ages instead of a live system.
 * Each decision test sets the shared tap flags with resetState(), scripts readings by state and
 * event type, and compares the printed line; most also compare the exact sequence of readings
 * taken. That sequence matters because decide() stops looking for device input once it has found
 * some, then reads the hardware again for the software check. Readings left unscripted act as
 * infinity, meaning no event.
 */
#include "activity.hpp"
#include "scripted_readings.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace handpulse {
namespace {

using testing::Call;
using testing::expandCalls;
using testing::resetState;
using testing::ScriptedReadings;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// ---- since ----

struct SinceCase {
    const char* name;
    std::vector<double> readings; // one per type, in list order
    double expected;
};

// Names the case in test output.
void PrintTo(const SinceCase& c, std::ostream* out) {
    *out << c.name;
}

class SinceTest : public ::testing::TestWithParam<SinceCase> {};

// Gives the i-th reading to type 40 + i, so {3.0, 1.0, 2.0} becomes types 40, 41 and 42, and the
// call log can show that each was read once, in list order, even after the smallest had been
// found.
TEST_P(SinceTest, ReadsEveryTypeInOrderAndKeepsTheFirstOfTheSmallest) {
    const SinceCase& c = GetParam();
    TypeList types;
    ScriptedReadings script;
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
        auto type = static_cast<EventType>(40 + i);
        types.push_back(type);
        script.script(hidSystemState, {type}, c.readings[i]);
    }

    double result = since(script.reading(), hidSystemState, types);

    // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(result));
    } else {
        EXPECT_EQ(result, c.expected);
    }
    std::vector<Call> expectedCalls;
    for (EventType type : types) {
        expectedCalls.emplace_back(hidSystemState, type);
    }
    EXPECT_EQ(script.calls(), expectedCalls);
}

// The NaN cases fix the direction of the comparison: a reading replaces the kept one only if it is
// smaller. {nan, 1.0, 0.0} stays NaN because neither number is less than NaN, while {2.0, nan,
// 1.0} passes over the NaN and ends at 1.0.
INSTANTIATE_TEST_SUITE_P(Readings, SinceTest,
                         ::testing::Values(SinceCase{"EmptyListIsInfinityWithoutAReading", {}, inf},
                                           SinceCase{"SingleReading", {0.25}, 0.25},
                                           SinceCase{"SmallestInTheMiddle", {3.0, 1.0, 2.0}, 1.0},
                                           SinceCase{"SmallestLast", {3.0, 2.0, 0.5}, 0.5},
                                           SinceCase{"EqualReadings", {2.0, 2.0}, 2.0},
                                           SinceCase{"NegativeReading", {1.0, -0.5}, -0.5},
                                           SinceCase{"AllInfinite", {inf, inf, inf}, inf},
                                           SinceCase{"InfinityThenNumber", {inf, 4.0}, 4.0},
                                           SinceCase{"NaNFirstStays", {nan, 1.0, 0.0}, nan},
                                           SinceCase{"LaterNaNNeverReplaces", {1.0, nan}, 1.0},
                                           SinceCase{"NaNBetweenNumbers", {2.0, nan, 1.0}, 1.0}));

// Both states are scripted for the same types, so a mix-up would return 1.0 instead of 7.0.
TEST(Since, TakesAllReadingsOfTheStateItIsGiven) {
    ScriptedReadings script;
    script.script(combinedSessionState, keyTypes(), 7.0);
    script.script(hidSystemState, keyTypes(), 1.0);

    EXPECT_EQ(since(script.reading(), combinedSessionState, keyTypes()), 7.0);
    EXPECT_EQ(script.calls(), expandCalls("Ck"));
}

// ---- decide ----

constexpr double span = 1.05;
// Below the 1.05 span, so an event this old lies inside the window.
constexpr double within = 0.3;

// One decision: tap flags, six readings and a span going in, the line and the reading order
// expected out. In an order such as "Ck Hm" the capital names the state (C combined, H hardware)
// and the small letter the category (k keys, c clicks, m moves).
struct DecideCase {
    const char* name;
    bool tapWorks, tapReal, tapProgram;
    // Each category's reading in the combined and the hardware state (infinity: no event).
    double ck, cc, cm, hk, hc, hm;
    double span;
    const char* line;
    const char* readings; // the since calls, in order
};

// Names the case in test output.
void PrintTo(const DecideCase& c, std::ostream* out) {
    *out << c.name;
}

class DecideTest : public ::testing::TestWithParam<DecideCase> {};

// The line's digits are keys, clicks, moves and software-only. Device input is looked for first:
// the tap's word if it works, else hardware moves, then hardware keys and clicks until one is
// inside the window. Categories active in the combined state are then checked for a quiet hardware
// reading until one settles the matter.
TEST_P(DecideTest, FlagsReadingsAndClearing) {
    const DecideCase& c = GetParam();
    resetState(c.tapWorks, c.tapReal, c.tapProgram);
    ScriptedReadings script;
    script.script(combinedSessionState, keyTypes(), c.ck);
    script.script(combinedSessionState, clickTypes(), c.cc);
    script.script(combinedSessionState, moveTypes(), c.cm);
    script.script(hidSystemState, keyTypes(), c.hk);
    script.script(hidSystemState, clickTypes(), c.hc);
    script.script(hidSystemState, moveTypes(), c.hm);

    Activity activity = decide(script.reading(), c.span);

    EXPECT_EQ(reportLine(activity), std::string(c.line) + "\n");
    EXPECT_EQ(script.calls(), expandCalls(c.readings));
    // The two evidence flags belong to one window and must come back cleared; tapWorks describes
    // the tap itself and survives.
    EXPECT_FALSE(tapReal);
    EXPECT_FALSE(tapProgram);
    EXPECT_EQ(tapWorks, c.tapWorks);
}

// The largest double under the span: it counts as inside where the span itself does not, which
// pins the comparison to strictly less than.
const double below = std::nextafter(span, 0.0);

// PostedKeys shows the whole path: combined keys at 0.3 are inside 1.05, Hm, Hk and Hc are
// infinite, so no device input is found, and the last Hk confirms that the keys are quiet in
// hardware, giving "1 0 0 1". DeviceKeys stops its search at the first Hk, which is inside the
// window; the second Hk is not quiet, so the last digit is 0.
INSTANTIATE_TEST_SUITE_P(
    Windows, DecideTest,
    ::testing::Values(DecideCase{"NothingAnywhere", true, false, false, inf, inf, inf, inf, inf,
                                 inf, span, "0 0 0 0", "Ck Cc Cm Hk Hc"},
                      DecideCase{"NothingWithoutTap", false, false, false, inf, inf, inf, inf, inf,
                                 inf, span, "0 0 0 0", "Ck Cc Cm Hm Hk Hc"},
                      DecideCase{"PostedKeys", false, false, false, within, inf, inf, inf, inf, inf,
                                 span, "1 0 0 1", "Ck Cc Cm Hm Hk Hc Hk"},
                      DecideCase{"PostedKeysWithTap", true, false, false, within, inf, inf, inf,
                                 inf, inf, span, "1 0 0 1", "Ck Cc Cm Hk Hc Hk"},
                      DecideCase{"DeviceKeys", false, false, false, within, inf, inf, within, inf,
                                 inf, span, "1 0 0 0", "Ck Cc Cm Hm Hk Hk"},
                      DecideCase{"PostedClicks", true, false, false, inf, within, inf, inf, inf,
                                 inf, span, "0 1 0 1", "Ck Cc Cm Hk Hc Hc"},
                      DecideCase{"DeviceClicks", true, false, false, inf, within, inf, inf, within,
                                 inf, span, "0 1 0 0", "Ck Cc Cm Hk Hc Hc"},
                      DecideCase{"TapSawOnlyAPostingProcess", true, false, true, inf, inf, inf, inf,
                                 inf, inf, span, "0 0 0 1", "Ck Cc Cm Hk Hc"},
                      DecideCase{"TapSawDevicesSoNothingIsProgramOnly", true, true, true, within,
                                 within, within, inf, inf, inf, span, "1 1 1 0", "Ck Cc Cm Hk"},
                      DecideCase{"TapHidesHardwareMovement", true, false, false, inf, inf, within,
                                 inf, inf, within, span, "0 0 1 0", "Ck Cc Cm Hk Hc Hm"},
                      DecideCase{"TapRealExcusesQuietHardwareMovement", true, true, false, inf, inf,
                                 within, inf, inf, inf, span, "0 0 1 0", "Ck Cc Cm Hm"},
                      DecideCase{"PostedMovementWithoutTap", false, false, false, inf, inf, within,
                                 inf, inf, inf, span, "0 0 1 1", "Ck Cc Cm Hm Hk Hc Hm"},
                      DecideCase{"DeviceMovementWithoutTap", false, false, false, inf, inf, within,
                                 inf, inf, within, span, "0 0 1 0", "Ck Cc Cm Hm Hm"},
                      DecideCase{"PostedMovementWithTapNotSeeingIt", true, false, false, inf, inf,
                                 within, inf, inf, inf, span, "0 0 1 1", "Ck Cc Cm Hk Hc Hm"},
                      DecideCase{"DeviceKeysMakePostedMovementNotProgramOnly", true, false, true,
                                 within, inf, within, within, inf, inf, span, "1 0 1 0",
                                 "Ck Cc Cm Hk Hk Hm"},
                      DecideCase{"CombinedReadingEqualToSpanIsOutside", true, false, false, span,
                                 span, span, inf, inf, inf, span, "0 0 0 0", "Ck Cc Cm Hk Hc"},
                      DecideCase{"CombinedReadingJustBelowSpanIsInside", true, false, false, below,
                                 inf, inf, inf, inf, inf, span, "1 0 0 1", "Ck Cc Cm Hk Hc Hk"},
                      DecideCase{"HardwareReadingEqualToSpanIsQuiet", false, false, false, within,
                                 inf, inf, span, inf, span, span, "1 0 0 1",
                                 "Ck Cc Cm Hm Hk Hc Hk"},
                      DecideCase{"HardwareClicksEqualToSpanAreQuiet", true, false, false, inf,
                                 within, inf, inf, span, inf, span, "0 1 0 1", "Ck Cc Cm Hk Hc Hc"},
                      DecideCase{"ZeroSpanLeavesOnlyThePostingProcess", false, false, true, 0.0,
                                 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, "0 0 0 1", "Ck Cc Cm Hm Hk Hc"},
                      DecideCase{"NegativeSpanWithTapRealIsAllZero", true, true, true, 0.0, 0.0,
                                 0.0, 0.0, 0.0, 0.0, -1.0, "0 0 0 0", "Ck Cc Cm"},
                      DecideCase{"NegativeSpanWithoutTapEvidence", true, false, false, 0.0, 0.0,
                                 0.0, 0.0, 0.0, 0.0, -0.5, "0 0 0 0", "Ck Cc Cm Hk Hc"},
                      DecideCase{"NaNCombinedReadingIsNotWithin", true, false, false, nan, inf, inf,
                                 inf, inf, inf, span, "0 0 0 0", "Ck Cc Cm Hk Hc"},
                      // A NaN hardware reading is neither within the window nor quiet.
                      DecideCase{"NaNHardwareReadingIsNotQuiet", true, false, false, within, inf,
                                 inf, nan, inf, inf, span, "1 0 0 0", "Ck Cc Cm Hk Hc Hk"},
                      DecideCase{"InfiniteSpanTakesEveryFiniteReading", false, false, false, 100.0,
                                 inf, inf, inf, inf, inf, inf, "1 0 0 1", "Ck Cc Cm Hm Hk Hc Hk"}));

TEST(Decide, SoftwareCheckReadsHardwareAgainAndSeesAnEventBetween) {
    resetState(true);
    ScriptedReadings script;
    script.script(combinedSessionState, keyTypes(), within);
    // Quiet when the device input is looked for; a device key press arrives before the
    // software check reads the keys again.
    script.script(hidSystemState, keyTypes(), std::vector<double>{inf, 0.01});

    // The first Hk finds no device, yet the second, at 0.01, is no longer quiet, so nothing counts
    // as posted and the last digit is 0.
    EXPECT_EQ(reportLine(decide(script.reading(), span)), "1 0 0 0\n");
    EXPECT_EQ(script.calls(), expandCalls("Ck Cc Cm Hk Hc Hk"));
}

// tapProgram and clicks 0.3 old give the first line. By the second, the flag is cleared and the
// clicks read 2.0, past the 1.05 span, so leftover state would show as a 1.
TEST(Decide, NothingCarriesOverBetweenDecisions) {
    resetState(true, false, true);
    ScriptedReadings script;
    script.script(combinedSessionState, clickTypes(), std::vector<double>{within, 2.0});

    EXPECT_EQ(reportLine(decide(script.reading(), span)), "0 1 0 1\n");
    EXPECT_EQ(reportLine(decide(script.reading(), span)), "0 0 0 0\n");
}

// An empty list reads as infinity without a call, so Ck and Hk vanish from the order. Hc appears
// twice: once in the search for device input, once in the software check.
TEST(Decide, EmptyCategoryIsNeverWithinAndAlwaysQuiet) {
    resetState(false);
    keys.clear();
    ScriptedReadings script;
    script.script(combinedSessionState, clickTypes(), within);

    EXPECT_EQ(reportLine(decide(script.reading(), span)), "0 1 0 1\n");
    EXPECT_EQ(script.calls(), expandCalls("Cc Cm Hm Hc Hc"));
}

// ---- report line ----

TEST(ReportLine, EveryCombinationIsEightBytesOfDigitsAndSpaces) {
    // Bit 3 is keys, bit 2 clicks, bit 1 moves and bit 0 software-only, so 9 (1001) must print "1
    // 0 0 1" and a newline: four digits, three spaces and the line end make 8 bytes.
    for (int bits = 0; bits < 16; ++bits) {
        Activity activity{(bits & 8) != 0, (bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
        std::string expected = {static_cast<char>('0' + ((bits >> 3) & 1)), ' ',
                                static_cast<char>('0' + ((bits >> 2) & 1)), ' ',
                                static_cast<char>('0' + ((bits >> 1) & 1)), ' ',
                                static_cast<char>('0' + (bits & 1)),        '\n'};
        EXPECT_EQ(reportLine(activity), expected) << "flags " << bits;
        EXPECT_EQ(reportLine(activity).size(), 8U);
    }
}

// Order counts as well as content, because since() reads a list from front to back.
TEST(Categories, ListsInReadingOrder) {
    EXPECT_EQ(keyTypes(), (TypeList{10, 12, 22}));
    EXPECT_EQ(clickTypes(), (TypeList{1, 3, 25}));
    EXPECT_EQ(moveTypes(), (TypeList{5, 6, 7, 27}));
}

} // namespace
} // namespace handpulse
