// handpulse's macOS event tap and idle readings (event_tap_macos.cpp, idle_times_macos.cpp)
// against the stand-in frameworks, run through the program's start-up and its ticks: the exact
// calls that make the tap and put it on the main run loop, the references given back and the
// one kept, events reaching the decision only through a working tap, and the tap enabled again
// after the system disables it.

#include "lifecycle.hpp"
#include "platform.hpp"
#include "scripted_readings.hpp"
#include "standin_fixture.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace handpulse {
namespace {

using namespace macos_standin;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::int64_t ownPid = 31337;
constexpr std::int64_t typingProgram = 4711;

class TapTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        testing::resetState();
        platform.lineBufferOutput = [] {
        };
        platform.ignoreBrokenPipe = [] {
        };
        platform.processId = [] {
            return ownPid;
        };
        platform.installTap = platform::installTap;
        platform.monotonicSeconds = [this] {
            return clock += 0.5;
        };
        platform.scheduleTimer = [this](double, std::function<void()> handler) {
            fire = std::move(handler);
        };
        platform.runMainLoop = [] {
        };
        platform.read = platform::secondsSinceLastEventType;
        platform.writeSome = [this](std::string_view line) {
            lines.emplace_back(line);
            return Written{Written::Outcome::wrote, line.size()};
        };
        platform.awaitRoom = [] {
            return true;
        };
        platform.exit = [](int) {
        };
    }

    void TearDown() override {
        if (tap() != nullptr && !released(tap())) {
            holdForProcess(tap()); // the program's own reference, kept on purpose
        }
        StandinTest::TearDown();
    }

    void start() { ASSERT_EQ(startUp(platform), 0); }

    // One firing of the timer; its line.
    std::string tick() {
        fire();
        return lines.empty() ? "" : lines.back();
    }

    // Recent input of these types in this state; everything else an hour ago.
    static void recently(CGEventSourceStateID state, const TypeList& types) {
        for (EventType type : types) {
            setIdle(state, static_cast<CGEventType>(type), 0.2);
        }
    }

    Platform platform;
    double clock = 1000.0;
    std::function<void()> fire;
    std::vector<std::string> lines;
};

TEST_F(TapTest, InstallsAListenOnlySessionTapOnTheMainRunLoopInTheCommonModes) {
    start();
    EXPECT_TRUE(tapWorks);
    EXPECT_THAT(calls(),
                ElementsAre("CGEventTapCreate(1, 1, 1, 0xa4000ea, callback, NULL)",
                            "CFRunLoopGetMain()", "CFMachPortCreateRunLoopSource(NULL, port1, 0)",
                            "CFRunLoopAddSource(mainRunLoop, source1, kCFRunLoopCommonModes)",
                            "CFRelease(source1)", "CGEventTapEnable(port1, true)"));
    // The source is the run loop's now, the port the source's and ours.
    EXPECT_EQ(retainCount(tap()), 2);
    EXPECT_TRUE(tapEnabled());
}

TEST_F(TapTest, NoTapMeansTheHardwareReadingsDecide) {
    failTapCreation();
    start();
    EXPECT_FALSE(tapWorks);
    EXPECT_THAT(calls(), ElementsAre("CGEventTapCreate(1, 1, 1, 0xa4000ea, callback, NULL)"));
    recently(kCGEventSourceStateCombinedSessionState, moveTypes());
    recently(kCGEventSourceStateHIDSystemState, moveTypes());
    EXPECT_EQ(tick(), "0 0 1 0\n");
}

TEST_F(TapTest, ATapWhoseSourceCannotBeMadeIsGivenBackAndCountsAsNone) {
    failRunLoopSource();
    start();
    EXPECT_FALSE(tapWorks);
    EXPECT_THAT(callsTo({"CFRelease", "CGEventTapEnable", "CFRunLoopAddSource"}),
                ElementsAre("CFRelease(port1)"));
    EXPECT_TRUE(released(tap()));
}

TEST_F(TapTest, EachTickReadsTheIdleTimesOfEveryTypeInBothStates) {
    start();
    recently(kCGEventSourceStateCombinedSessionState, keyTypes());
    tick();
    auto readings = callsTo({"CGEventSourceSecondsSinceLastEventType"});
    auto reading = [](int state, int type) {
        return "CGEventSourceSecondsSinceLastEventType(" + std::to_string(state) + ", " +
               std::to_string(type) + ")";
    };
    // combined: keys, clicks, moves; then the hardware keys and clicks for device input (the tap
    // stands for the moves); then the hardware keys again, for typing that is not the user's.
    EXPECT_THAT(readings,
                ElementsAreArray({reading(0, 10), reading(0, 12), reading(0, 22), reading(0, 1),
                                  reading(0, 3), reading(0, 25), reading(0, 5), reading(0, 6),
                                  reading(0, 7), reading(0, 27), reading(1, 10), reading(1, 12),
                                  reading(1, 22), reading(1, 1), reading(1, 3), reading(1, 25),
                                  reading(1, 10), reading(1, 12), reading(1, 22)}));
    EXPECT_EQ(lines.back(), "1 0 0 1\n");
}

struct Source {
    const char* name;
    CGEventType type;
    std::int64_t pid;
    std::string line; // with movement in both states and nothing else
};

void PrintTo(const Source& c, std::ostream* out) {
    *out << c.name;
}

class EventTest : public TapTest, public ::testing::WithParamInterface<Source> {};

TEST_P(EventTest, ReachesTheDecisionThroughTheTap) {
    start();
    recently(kCGEventSourceStateCombinedSessionState, moveTypes());
    recently(kCGEventSourceStateHIDSystemState, moveTypes());
    EXPECT_EQ(deliver(GetParam().type, GetParam().pid), 1);
    EXPECT_THAT(callsTo({"CGEventGetIntegerValueField"}),
                ElementsAre("CGEventGetIntegerValueField(event1, 41)"));
    EXPECT_EQ(tick(), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, EventTest,
    ::testing::Values(Source{"MovedByTheUser", kCGEventMouseMoved, 0, "0 0 1 0\n"},
                      Source{"MovedByAProgram", kCGEventMouseMoved, typingProgram, "0 0 1 1\n"},
                      Source{"MovedByOurselves", kCGEventMouseMoved, ownPid, "0 0 1 0\n"},
                      Source{"ScrolledByAProgram", kCGEventScrollWheel, typingProgram, "0 0 1 1\n"},
                      Source{"ClickedByTheUser", kCGEventOtherMouseDown, 0, "0 0 1 0\n"}),
    [](const ::testing::TestParamInfo<Source>& tested) { return tested.param.name; });

TEST_F(TapTest, TypesOutsideTheMaskNeverReachTheCallback) {
    start();
    EXPECT_EQ(deliver(kCGEventKeyDown, typingProgram), 0);
    EXPECT_EQ(deliver(kCGEventLeftMouseUp, typingProgram), 0);
    EXPECT_THAT(callsTo({"CGEventGetIntegerValueField"}), IsEmpty());
    EXPECT_EQ(tick(), "0 0 0 0\n");
}

// The user moves the mouse while a program types. A tap the system disabled and nobody
// enabled again would leave every later line at "1 0 1 1" (software only).
class DisabledTest : public TapTest, public ::testing::WithParamInterface<CGEventType> {};

TEST_P(DisabledTest, TheNoticeEnablesTheTapAgainAndSetsNoFlag) {
    start();
    recently(kCGEventSourceStateCombinedSessionState, keyTypes());
    recently(kCGEventSourceStateCombinedSessionState, moveTypes());
    recently(kCGEventSourceStateHIDSystemState, moveTypes());
    deliver(kCGEventMouseMoved, 0);
    EXPECT_EQ(tick(), "1 0 1 0\n");

    EXPECT_EQ(disableTaps(GetParam()), 1);
    EXPECT_FALSE(tapReal);
    EXPECT_FALSE(tapProgram);
    EXPECT_TRUE(tapEnabled());
    EXPECT_THAT(callsTo({"CGEventTapEnable"}),
                ElementsAre("CGEventTapEnable(port1, true)", "CGEventTapEnable(port1, true)"));

    EXPECT_EQ(deliver(kCGEventMouseMoved, 0), 1);
    EXPECT_EQ(tick(), "1 0 1 0\n");
    // And again, as often as the system disables it.
    disableTaps(GetParam());
    EXPECT_EQ(deliver(kCGEventMouseMoved, 0), 1);
    EXPECT_EQ(tick(), "1 0 1 0\n");
    EXPECT_TRUE(tapWorks);
}

INSTANTIATE_TEST_SUITE_P(Notices, DisabledTest,
                         ::testing::Values(kCGEventTapDisabledByTimeout,
                                           kCGEventTapDisabledByUserInput),
                         [](const ::testing::TestParamInfo<CGEventType>& tested) {
                             return tested.param == kCGEventTapDisabledByTimeout ? "ByTimeout"
                                                                                 : "ByUserInput";
                         });

} // namespace
} // namespace handpulse
