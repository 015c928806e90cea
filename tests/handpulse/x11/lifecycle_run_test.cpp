// The program as its readers see it: the cadence of the lines, a reader that goes away, and no
// display at all.

#include "monitor_session.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Both variables are overridden with an empty value, so that a desktop session running the tests
// does not lend the program its display.
testsupport::Environment withoutDisplay() {
    return testsupport::environmentWith({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
}

// The fatal assertion returns only from this helper; the calling test goes on to its next
// statement. It also keeps the status from being decoded when the wait ended without one.
void expectExitedCleanly(testsupport::Child& child) {
    auto status = child.wait(5s);
    ASSERT_TRUE(status) << "still running after its reader went away";
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(Lifecycle, WithoutADisplayALineComesEverySecond) {
    auto start = Clock::now();
    auto monitor = startMonitor(withoutDisplay());
    std::vector<double> arrivals;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
        arrivals.push_back(secondsSince(start));
    }
    // Generous bounds: a line a second, the first one interval after start-up.
    EXPECT_GT(arrivals[0], 0.8);
    EXPECT_LT(arrivals[0], 2.5);
    // The first and third lines are two intervals apart, so about 2 s; measuring from line to line
    // leaves out the start-up time.
    EXPECT_GT(arrivals[2] - arrivals[0], 1.5);
    EXPECT_LT(arrivals[2] - arrivals[0], 3.0);
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(Lifecycle, PipedIntoHeadEndsWithStatusZeroAndNoMessage) {
    // bash takes the path after the script as $0. PIPESTATUS[0] is the monitor's own status, where
    // the pipeline alone would report head's. head leaves after one line, so a later write meets a
    // pipe without a reader.
    auto result = testsupport::run(
        {"bash", "-c", "\"$0\" | head -n 1; exit \"${PIPESTATUS[0]}\"", HANDPULSE_PATH},
        withoutDisplay(), 10s);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.out, idleLine + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(Lifecycle, ReaderGoingAwayOnAnXDisplayEndsIt) {
    ASSERT_TRUE(testsupport::onPath("Xvfb")) << "Xvfb is installed by tools/setup test";
    testsupport::XServer server;
    auto monitor = startMonitor(server.env());
    // A line received first shows that the program was up and writing before its reader goes away.
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    monitor->closeStdout();

    expectExitedCleanly(*monitor);
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(Lifecycle, EveryLineIsFourFlagDigits) {
    auto monitor = startMonitor(withoutDisplay());
    auto line = monitor->readLine(3s);
    ASSERT_TRUE(line);
    EXPECT_TRUE(std::regex_match(*line, std::regex("[01] [01] [01] [01]"))) << *line;
}

} // namespace
} // namespace handpulse::testing
