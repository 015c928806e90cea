// Input from devices: a nested Xephyr receives the outer server's input through its own
// virtual keyboard and mouse, which are not XTEST devices, so handpulse on the nested display
// sees device input.

#include "monitor_session.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

struct DeviceCase {
    const char* name;
    std::vector<std::string> outerArgs; // xdotool on the outer server
    const char* expected;
};

// Names the case in test output.
void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceInput : public ::testing::TestWithParam<DeviceCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool") &&
                    testsupport::onPath("Xephyr"))
            << "Xvfb, Xephyr and xdotool are installed by tools/setup test";
        outer = std::make_unique<testsupport::XServer>();
        nested = std::make_unique<NestedServer>(*outer);
        monitor = startMonitor(nested->env());
        ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
    }

    // Stopped in this order: the monitor, Xephyr (SIGTERM, so it removes its lock), Xvfb.
    void TearDown() override {
        monitor.reset();
        nested.reset();
        outer.reset();
    }

    std::unique_ptr<testsupport::XServer> outer;
    std::unique_ptr<NestedServer> nested;
    std::unique_ptr<testsupport::Child> monitor;
};

TEST_P(DeviceInput, ShowsWithoutTheSoftwareFlag) {
    std::vector<std::string> lines = linesAfterInput(*monitor, outer->env(), GetParam().outerArgs);

    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2], GetParam().expected);
    EXPECT_EQ(lines.back(), idleLine);
    EXPECT_LE(lines.size(), 3U) << "the input showed only after a second idle line";
}

INSTANTIATE_TEST_SUITE_P(
    ThroughXephyr, DeviceInput,
    ::testing::Values(DeviceCase{"Motion", {"mousemove_relative", "5", "5"}, "0 0 1 0"},
                      DeviceCase{"Key", {"key", "a"}, "1 0 0 0"},
                      DeviceCase{"Click", {"click", "1"}, "0 1 0 0"},
                      DeviceCase{"RightClick", {"click", "3"}, "0 1 0 0"},
                      DeviceCase{"Scroll", {"click", "4"}, "1 0 0 0"}));

// Software input on the nested display in the same window as device input: the devices were
// active, so the window is not software-only.
TEST_F(DeviceInput, DeviceMotionOutweighsAPostedKey) {
    ASSERT_TRUE(monitor->readLine(3s));
    ASSERT_TRUE(xdotool(nested->env(), {"key", "b"}));
    ASSERT_TRUE(xdotool(outer->env(), {"mousemove_relative", "4", "4"}));
    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), "1 0 1 0");
}

TEST_F(DeviceInput, PostedKeyAloneIsSoftware) {
    std::vector<std::string> lines = linesAfterInput(*monitor, nested->env(), {"key", "b"});
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2], "1 0 0 1");
}

} // namespace
} // namespace handpulse::testing
