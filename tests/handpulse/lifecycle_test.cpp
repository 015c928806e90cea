/*
 * Drives the timer tick, the line writer and start-up through scripted fakes of the clock, the
 * readings, the output and the platform, many of which note their calls in a log so that order can
 * be checked too. A tick takes two dates, decides over the window since `last`, stores the second
 * date there and returns the line; writeWhole() pushes a line out piece by piece; startUp()
 * prepares the global state, installs the tap and schedules the handler that writes a line per
 * firing. Because `last` and the tap flags are globals, fixtures and tests set them before acting.
 */
#include "lifecycle.hpp"
#include "scripted_readings.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace handpulse {
namespace {

using testing::expandCalls;
using testing::resetState;
using testing::ScriptedReadings;

// A monotonic clock that answers from a list and records each reading into a shared log.
class ScriptedClock {
public:
    ScriptedClock(std::vector<double> dates, std::vector<std::string>& log)
        : dates_(std::move(dates)), log_(log) {}

    // The returned function holds `this`, so the ScriptedClock must outlive it. at() throws once
    // the dates run out, so a tick that takes more dates than scripted fails its test.
    Clock clock() {
        return [this] {
            log_.push_back("date");
            double date = dates_.at(next_);
            ++next_;
            return date;
        };
    }
    std::size_t taken() const { return next_; }

private:
    std::vector<double> dates_;
    std::size_t next_ = 0;
    std::vector<std::string>& log_;
};

Reading logged(ScriptedReadings& script, std::vector<std::string>& log) {
    return [&log, read = script.reading()](StateId state, EventType type) {
        log.push_back("read");
        return read(state, type);
    };
}

// ---- tick ----

class TickTest : public ::testing::Test {
protected:
    void SetUp() override { resetState(true); }
    std::vector<std::string> log;
};

// Places the three categories one double below the span, on it and one double above; only the
// first is inside. The expected span is computed from the dates, because a difference in the last
// bit would move the boundary.
TEST_F(TickTest, SpanIsTheTimeSinceLastPlusTheOverlap) {
    last = 100.0;
    const double span = (101.0 - 100.0) + 0.05;
    ScriptedClock dates({101.0, 101.25}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, keyTypes(), std::nextafter(span, 0.0));
    script.script(combinedSessionState, clickTypes(), span);
    script.script(combinedSessionState, moveTypes(), std::nextafter(span, 2.0));

    EXPECT_EQ(tick(dates.clock(), script.reading()), "1 0 0 1\n");
    EXPECT_EQ(last, 101.25);
}

// With the second date taken first, the next window reaches back to before these readings, so an
// event that arrives while they are taken is still covered by the next tick.
TEST_F(TickTest, BothDatesAreTakenBeforeAnyReading) {
    last = 10.0;
    ScriptedClock dates({11.0, 11.5}, log);
    ScriptedReadings script;

    tick(dates.clock(), logged(script, log));

    ASSERT_GE(log.size(), 3U);
    EXPECT_EQ(log[0], "date");
    EXPECT_EQ(log[1], "date");
    for (std::size_t i = 2; i < log.size(); ++i) {
        EXPECT_EQ(log[i], "read") << "entry " << i;
    }
    EXPECT_EQ(dates.taken(), 2U);
}

TEST_F(TickTest, EachWindowStartsAtTheSecondDateOfThePreviousTick) {
    last = 0.0;
    // The second tick's span: 2.0 - 1.2 + 0.05 = 0.85.
    ScriptedClock dates({1.0, 1.2, 2.0, 2.1}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, clickTypes(), std::vector<double>{5.0, 0.84});
    script.script(combinedSessionState, moveTypes(), std::vector<double>{5.0, 0.86});

    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 0 0\n");
    // The 0.84 clicks fit and the 0.86 moves do not. Had the window started at the first date,
    // 1.0, its span would be 1.05 and the moves would show as well.
    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 1 0 1\n");
    EXPECT_EQ(last, 2.1);
}

// The span follows the clock, not the timer's interval: 80.0 - 50.0 + 0.05 = 30.05, so movement
// 29.0 old still counts. tapReal marks it as device input, hence the last 0.
TEST_F(TickTest, LateTickCoversTheWholeGap) {
    last = 50.0;
    ScriptedClock dates({80.0, 80.0}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, moveTypes(), 29.0);
    script.script(hidSystemState, moveTypes(), 29.0);
    tapReal = true;

    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 1 0\n");
}

// The platforms' clocks never go back; should one do so all the same, one window is empty and the
// next tick measures from the new reading, so the lines recover at once.
TEST_F(TickTest, AClockThatWentBackGivesOneEmptyWindow) {
    last = 100.0;
    tapProgram = true;
    // Back by 1.2 s: the span is -1.15, and the next tick measures from 98.9.
    ScriptedClock dates({98.8, 98.9, 99.9, 99.9}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, keyTypes(), 0.0);

    // Even a reading of 0.0 is not below -1.15, so no category shows; the 1 comes from tapProgram,
    // which needs no window.
    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 0 1\n");
    // 99.9 - 98.9 + 0.05 = 1.05 takes the key reading in again, and the hardware keys are quiet,
    // so the line calls it software.
    EXPECT_EQ(tick(dates.clock(), script.reading()), "1 0 0 1\n");
}

// tapReal outweighs tapProgram, so the last digit is 0. No hardware movement is scripted, so
// nothing lies in the overlap and tapReal is not carried on.
TEST_F(TickTest, ClearsTheTapFlags) {
    last = 0.0;
    tapReal = true;
    tapProgram = true;
    ScriptedClock dates({1.0, 1.0}, log);
    ScriptedReadings script;

    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 0 0\n");
    EXPECT_FALSE(tapReal);
    EXPECT_FALSE(tapProgram);
}

// ---- device movement in the overlap ----

// The next window reaches back into this one by the overlap, so device movement there counts in
// both. The tap's device evidence is kept for the next window only when the devices' movement
// reading lies within the overlap.
struct CarryCase {
    const char* name;
    bool tapReal;               // the tap saw device input in the window
    double hardwareMoveReading; // seconds since the devices' last movement, at the tick
    bool keptForTheNextWindow;
};

void PrintTo(const CarryCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceEvidence : public ::testing::TestWithParam<CarryCase> {};

// The span is 1.05 in each case, so whether tapReal survives depends on its having been set and on
// the movement's age against the 0.05 overlap. tapProgram starts true and must be cleared
// regardless.
TEST_P(DeviceEvidence, IsKeptOnlyForMovementInTheOverlap) {
    const CarryCase& c = GetParam();
    resetState(true, c.tapReal, true);
    last = 10.0;
    std::vector<std::string> log;
    ScriptedClock dates({11.0, 11.0}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, moveTypes(), c.hardwareMoveReading);
    script.script(hidSystemState, moveTypes(), c.hardwareMoveReading);

    tick(dates.clock(), script.reading());

    EXPECT_EQ(tapReal, c.keptForTheNextWindow);
    EXPECT_FALSE(tapProgram);
}

// A reading equal to windowOverlap is already outside, the same strict comparison as for the
// window. NoDeviceInputSeen shows that movement in the overlap does not raise the flag by itself.
INSTANTIATE_TEST_SUITE_P(
    Tick, DeviceEvidence,
    ::testing::Values(CarryCase{"MovedInTheOverlap", true, 0.02, true},
                      CarryCase{"MovedJustBeforeTheOverlap", true, windowOverlap, false},
                      CarryCase{"MovedEarlierInTheWindow", true, 0.5, false},
                      CarryCase{"NoDeviceInputSeen", false, 0.02, false},
                      CarryCase{"NeverMoved", true, std::numeric_limits<double>::infinity(),
                                false}),
    [](const ::testing::TestParamInfo<CarryCase>& c) { return std::string(c.param.name); });

// Device movement at the very end of one window, then a posted key alone: the movement shows in
// the second line too, and the devices made it, so that line is not software-only.
TEST_F(TickTest, DeviceMovementAtTheEndOfAWindowIsDeviceInputInTheNext) {
    last = 0.0;
    tapReal = true;
    ScriptedClock dates({1.0, 1.0, 2.0, 2.0}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, moveTypes(), 0.02);
    script.script(hidSystemState, moveTypes(), 0.02);
    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 1 0\n");

    // One second later the same movement is 1.02 old and still inside the 1.05 span. The kept
    // tapReal makes this device input; had it been cleared, the posted key would turn the line
    // into "1 0 1 1".
    script.script(combinedSessionState, moveTypes(), 1.02);
    script.script(hidSystemState, moveTypes(), 1.02);
    script.script(combinedSessionState, keyTypes(), 0.5);
    EXPECT_EQ(tick(dates.clock(), script.reading()), "1 0 1 0\n");
}

// The same with the movement earlier in the first window: it is not in the second one, and the
// posted key alone is software.
TEST_F(TickTest, DeviceMovementBeforeTheOverlapEndsWithItsWindow) {
    last = 0.0;
    tapReal = true;
    ScriptedClock dates({1.0, 1.0, 2.0, 2.0}, log);
    ScriptedReadings script;
    script.script(combinedSessionState, moveTypes(), 0.4);
    script.script(hidSystemState, moveTypes(), 0.4);
    EXPECT_EQ(tick(dates.clock(), script.reading()), "0 0 1 0\n");

    // The movement's age has grown from 0.4 to 1.4, beyond the 1.05 span, and the first tick
    // cleared tapReal because 0.4 is outside the overlap. The key has no hardware match, so it
    // counts as software.
    script.script(combinedSessionState, moveTypes(), 1.4);
    script.script(hidSystemState, moveTypes(), 1.4);
    script.script(combinedSessionState, keyTypes(), 0.5);
    EXPECT_EQ(tick(dates.clock(), script.reading()), "1 0 0 1\n");
}

// ---- writing a line ----

// An output scripted write by write: each entry says how many bytes the next write takes, or that
// the output is full (-1) or broken (-2). Beyond the script every write takes all it is offered.
class ScriptedOutput {
public:
    static constexpr long full = -1;
    static constexpr long broken = -2;

    ScriptedOutput(std::vector<long> writes, std::vector<std::string>& log)
        : writes_(std::move(writes)), log_(log) {}

    WriteSome writer() {
        return [this](std::string_view rest) {
            long next = taken_ < writes_.size() ? writes_[taken_] : static_cast<long>(rest.size());
            ++taken_;
            if (next == full) {
                log_.push_back("full");
                return Written{Written::Outcome::full, 0};
            }
            if (next == broken) {
                log_.push_back("broken");
                return Written{Written::Outcome::failed, 0};
            }
            // Stores no more than was offered, but the count reported below is the scripted one,
            // so a case can make the output claim 9 bytes when only 4 were left.
            auto bytes = std::min(static_cast<std::size_t>(next), rest.size());
            out_.append(rest.substr(0, bytes));
            log_.push_back("wrote " + std::to_string(bytes));
            return Written{Written::Outcome::wrote, static_cast<std::size_t>(next)};
        };
    }
    const std::string& out() const { return out_; }

private:
    std::vector<long> writes_;
    std::size_t taken_ = 0;
    std::string out_;
    std::vector<std::string>& log_;
};

struct OutputCase {
    const char* name;
    std::vector<long> writes;
    bool roomComes; // what each wait for room returns
    bool whole;     // writeWhole's answer
    std::string out;
    std::vector<std::string> log;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteWhole : public ::testing::TestWithParam<OutputCase> {};

TEST_P(WriteWhole, WritesEachByteOnceAndWaitsOnlyWhenFull) {
    const OutputCase& c = GetParam();
    std::vector<std::string> log;
    ScriptedOutput output(c.writes, log);
    AwaitRoom await = [&] {
        log.push_back("await");
        return c.roomComes;
    };

    EXPECT_EQ(writeWhole("1 0 0 1\n", output.writer(), await), c.whole);
    EXPECT_EQ(output.out(), c.out);
    EXPECT_EQ(log, c.log);
}

constexpr long full = ScriptedOutput::full;
constexpr long broken = ScriptedOutput::broken;

// FullAfterAPart takes 5 bytes, finds the output full, waits, then must offer only the last 3. A
// write of 0 bytes ends with false instead of another try, which could repeat forever. A claim
// larger than the offer is false too, even though the whole line got out in that case.
INSTANTIATE_TEST_SUITE_P(
    Lines, WriteWhole,
    ::testing::Values(
        OutputCase{"AtOnce", {}, true, true, "1 0 0 1\n", {"wrote 8"}},
        OutputCase{
            "InParts", {3, 1, 4}, true, true, "1 0 0 1\n", {"wrote 3", "wrote 1", "wrote 4"}},
        OutputCase{"FullAtFirst",
                   {full, full, 8},
                   true,
                   true,
                   "1 0 0 1\n",
                   {"full", "await", "full", "await", "wrote 8"}},
        OutputCase{"FullAfterAPart",
                   {5, full, 3},
                   true,
                   true,
                   "1 0 0 1\n",
                   {"wrote 5", "full", "await", "wrote 3"}},
        OutputCase{"Broken", {broken}, true, false, "", {"broken"}},
        OutputCase{"BrokenAfterAPart", {2, broken}, true, false, "1 ", {"wrote 2", "broken"}},
        OutputCase{"FullAndTheWaitFails", {full}, false, false, "", {"full", "await"}},
        OutputCase{"TakesNothing", {0}, true, false, "", {"wrote 0"}},
        OutputCase{
            "ClaimsMoreThanOffered", {4, 9}, true, false, "1 0 0 1\n", {"wrote 4", "wrote 4"}}),
    [](const ::testing::TestParamInfo<OutputCase>& c) { return std::string(c.param.name); });

// ---- start-up ----

// A platform that records each operation in order, with what the state held at that moment.
class StartUpTest : public ::testing::Test {
protected:
    // Fills the platform with callbacks that log their name and, in several cases, check what
    // start-up must already have done, so a step moved out of order fails inside the callback.
    // They hold `this` and must not outlive the fixture.
    void SetUp() override {
        // Values start-up must overwrite.
        combined = 5;
        hardware = 5;
        keys.clear();
        clicks.clear();
        moves.clear();
        tapReal = true;
        tapProgram = true;
        tapWorks = true;
        me = -5;
        last = -1.0;

        platform.lineBufferOutput = [this] {
            log.push_back("lineBuffer");
            EXPECT_EQ(combined, 0);
            EXPECT_EQ(hardware, 1);
            EXPECT_EQ(keys, keyTypes());
            EXPECT_EQ(clicks, clickTypes());
            EXPECT_EQ(moves, moveTypes());
            EXPECT_TRUE(tapReal) << "tap flags are cleared after the output is set up";
        };
        platform.ignoreBrokenPipe = [this] {
            log.push_back("ignoreSigpipe");
        };
        platform.processId = [this] {
            log.push_back("processId");
            EXPECT_FALSE(tapReal);
            EXPECT_FALSE(tapProgram);
            return std::int64_t{31337};
        };
        platform.installTap = [this](EventMask asked, TapCallback callback) {
            log.push_back("installTap");
            // observe() compares an event's process with `me`, so the id has to be known before a
            // tap can deliver events; otherwise our own events would count as another program's.
            EXPECT_EQ(me, 31337);
            EXPECT_FALSE(tapWorks);
            // Bits 1, 3 and 25 are the click types, 5, 6, 7 and 27 the move types, and 22 is also
            // in the key list: together 0xA4000EA.
            EXPECT_EQ(asked, 0xA4000EAU);
            EXPECT_EQ(callback, &observe);
            return tapMade;
        };
        platform.monotonicSeconds = [this] {
            log.push_back("date");
            return dates.at(datesTaken++);
        };
        platform.scheduleTimer = [this](double interval, std::function<void()> handler) {
            log.push_back("scheduleTimer");
            EXPECT_EQ(interval, 1.0);
            // `last` must hold the starting date before the timer exists, as the first firing
            // measures its window from it.
            EXPECT_EQ(last, 500.0);
            // Kept instead of run, so a test fires the timer by hand.
            timerHandler = std::move(handler);
        };
        platform.runMainLoop = [this] {
            log.push_back("run");
        };
        platform.read = [this](StateId state, EventType type) {
            log.push_back("read");
            return script.reading()(state, type);
        };
        platform.writeSome = [this](std::string_view rest) {
            if (outputFull) {
                outputFull = false;
                log.push_back("full");
                return Written{Written::Outcome::full, 0};
            }
            log.push_back("write " + std::string(rest));
            return writeWorks ? Written{Written::Outcome::wrote, rest.size()} : Written{};
        };
        platform.awaitRoom = [this] {
            log.push_back("await room");
            return true;
        };
        platform.exit = [this](int status) {
            log.push_back("exit " + std::to_string(status));
        };
    }

    Platform platform;
    std::vector<std::string> log;
    // 500.0 is for start-up; each firing takes two more, so a test can fire the timer twice before
    // at() throws.
    std::vector<double> dates{500.0, 501.0, 501.1, 502.0, 502.1};
    std::size_t datesTaken = 0;
    bool tapMade = true;
    bool writeWorks = true;
    bool outputFull = false; // the next write finds the output full
    std::function<void()> timerHandler;
    ScriptedReadings script;
};

TEST_F(StartUpTest, SetsUpInOrderAndRunsTheLoop) {
    EXPECT_EQ(startUp(platform), 0);

    EXPECT_EQ(log, (std::vector<std::string>{"lineBuffer", "ignoreSigpipe", "processId",
                                             "installTap", "date", "scheduleTimer", "run"}));
    EXPECT_TRUE(tapWorks);
    EXPECT_EQ(mouseTypes, mouseTypeList());
    EXPECT_EQ(mask, 0xA4000EAU);
    EXPECT_EQ(onMouse, &observe);
    EXPECT_TRUE(timerHandler);
}

// A missing tap does not stop start-up: tapWorks turns false, and ticks judge movement by the
// hardware readings instead.
TEST_F(StartUpTest, GoesOnWithoutATap) {
    tapMade = false;
    EXPECT_EQ(startUp(platform), 0);
    EXPECT_FALSE(tapWorks);
    EXPECT_EQ(log.back(), "run");

    log.clear();
    timerHandler();
    EXPECT_EQ(log.back(), "write 0 0 0 0\n");
}

// The span is 501.0 - 500.0 + 0.05 = 1.05, so keys 0.5 old are inside, and the quiet hardware keys
// make them software. `last` then holds the second date of the pair, 501.1.
TEST_F(StartUpTest, EachFiringWritesOneLine) {
    startUp(platform);
    script.script(combinedSessionState, keyTypes(), 0.5);
    log.clear();

    timerHandler();

    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "date");
    EXPECT_EQ(log.back(), "write 1 0 0 1\n");
    EXPECT_EQ(std::count(log.begin(), log.end(), "write 1 0 0 1\n"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "exit 0"), 0);
    EXPECT_EQ(last, 501.1);
}

// The first firing succeeds, so the failure comes in mid-run. The fake logs a write before it
// answers, which is why the rejected line is still the entry ahead of the exit.
TEST_F(StartUpTest, FailedWriteEndsWithStatusZero) {
    startUp(platform);
    timerHandler();
    writeWorks = false;
    log.clear();

    timerHandler();

    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[log.size() - 2], "write 0 0 0 0\n");
    EXPECT_EQ(log.back(), "exit 0");
}

TEST_F(StartUpTest, AFullOutputIsWaitedForAndTheLineWrittenOnce) {
    startUp(platform);
    outputFull = true;
    log.clear();

    timerHandler();

    std::vector<std::string> writing(log.end() - 3, log.end());
    EXPECT_EQ(writing, (std::vector<std::string>{"full", "await room", "write 0 0 0 0\n"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "exit 0"), 0);
}

// Process 999 is neither 0, which would mean device input, nor `me` (31337), so the event sets
// tapProgram. Only the software digit turns 1, because the movement digit comes from the readings
// and none is scripted.
TEST_F(StartUpTest, TheTapCallbackFeedsTheNextLine) {
    startUp(platform);
    struct Event {
        std::int64_t pid;
    } posted{999};
    onMouse(mouseMoved, &posted, [](void* e) { return static_cast<Event*>(e)->pid; });
    log.clear();

    timerHandler();
    EXPECT_EQ(log.back(), "write 0 0 0 1\n");
}

} // namespace
} // namespace handpulse
