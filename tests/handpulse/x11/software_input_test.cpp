// Input that a program posts: on a private Xvfb, xdotool's events come from the XTEST devices,
// and its absolute pointer moves are warps, so each kind of input shows with the last flag set.

#include "monitor_session.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

struct InputCase {
    const char* name;
    std::vector<std::string> xdotoolArgs;
    const char* expected;
};

// Names the case in test output.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

class SoftwareInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(SoftwareInput, ShowsInTheNextLineOnly) {
    ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
        << "Xvfb and xdotool are installed by tools/setup test";
    testsupport::XServer server;
    auto monitor = startMonitor(server.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    std::vector<std::string> lines =
        linesAfterInput(*monitor, server.env(), GetParam().xdotoolArgs);

    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2], GetParam().expected);
    EXPECT_EQ(lines.back(), idleLine) << "the flags of one window do not carry over";
    EXPECT_LE(lines.size(), 3U) << "the input showed only after a second idle line";
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

INSTANTIATE_TEST_SUITE_P(
    Xdotool, SoftwareInput,
    ::testing::Values(InputCase{"Key", {"key", "a"}, "1 0 0 1"},
                      InputCase{"ModifierKey", {"key", "shift"}, "1 0 0 1"},
                      InputCase{"LeftClick", {"click", "1"}, "0 1 0 1"},
                      InputCase{"MiddleClick", {"click", "2"}, "0 1 0 1"},
                      InputCase{"RightClick", {"click", "3"}, "0 1 0 1"},
                      InputCase{"ScrollDown", {"click", "5"}, "1 0 0 1"},
                      InputCase{"ScrollRight", {"click", "7"}, "1 0 0 1"},
                      InputCase{"RelativeMotion", {"mousemove_relative", "5", "5"}, "0 0 1 1"},
                      // A warp, with no raw event: found by asking where the pointer is.
                      InputCase{"AbsoluteWarp", {"mousemove", "300", "200"}, "0 0 1 1"},
                      InputCase{"Drag",
                                {"mousedown", "1", "mousemove_relative", "8", "0", "mouseup", "1"},
                                "0 1 1 1"}));

} // namespace
} // namespace handpulse::testing
