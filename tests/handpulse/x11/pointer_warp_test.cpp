// Pointer warps: WarpPointer moves the pointer without any raw event (`xdotool mousemove X Y`
// warps). The program asks where the pointer is once a tick, and a place that changed with no
// raw motion to explain it is movement software made. Absolute warps through xdotool are among
// the software input cases; here are the others.

#include "monitor_session.hpp"
#include "x_client.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

void requireXTools() {
    ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
        << "Xvfb and xdotool are installed by tools/setup test";
}

// The input shows in the next line or the one after, and the line after it is idle again.
void expectShownOnce(const std::vector<std::string>& lines, const std::string& expected) {
    ASSERT_GE(lines.size(), 2U) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[lines.size() - 2], expected) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back(), idleLine) << "the warp counted in a second line";
    EXPECT_LE(lines.size(), 3U) << "the warp showed only after a second idle line";
}

TEST(PointerWarp, ARelativeWarpIsSoftwareMovement) {
    requireXTools();
    testsupport::XServer server;
    XClient client(server.display());
    auto monitor = startMonitor(server.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    expectShownOnce(linesAfterInput(*monitor, [&] { return client.warpPointerBy(40, -25); }),
                    "0 0 1 1");
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

TEST(PointerWarp, AWarpThatLeavesThePointerWhereItIsIsNoMovement) {
    requireXTools();
    testsupport::XServer server;
    XClient client(server.display());
    auto monitor = startMonitor(server.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    ASSERT_TRUE(monitor->readLine(3s));
    ASSERT_TRUE(client.warpPointerBy(0, 0));
    ASSERT_TRUE(xdotool(server.env(), {"mousemove", "640", "512"})) << "the middle, where it is";
    EXPECT_EQ(nextLines(*monitor, 2).lines, std::vector<std::string>(2, idleLine));
}

TEST(PointerWarp, AWarpToAnotherScreenIsSoftwareMovement) {
    requireXTools();
    testsupport::XServer server(std::vector<std::string>{"800x600x24", "640x480x24"});
    auto monitor = startMonitor(server.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    expectShownOnce(
        linesAfterInput(*monitor, server.env(), {"mousemove", "--screen", "0", "100", "100"}),
        "0 0 1 1");
    // The same place on the other screen: only the screen changes.
    expectShownOnce(
        linesAfterInput(*monitor, server.env(), {"mousemove", "--screen", "1", "100", "100"}),
        "0 0 1 1");
}

} // namespace
} // namespace handpulse::testing
