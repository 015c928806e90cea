// Standard output that cannot take a line: closed before the program starts, or a device that is
// always full. The first line fails, and the program ends with status 0 right after the first
// tick, with nothing on standard error; also on a display, where a closed standard output must
// not hand its number to the X connection and the lines go to the server instead.

#include "monitor_session.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

struct OutputCase {
    const char* name;
    const char* redirection; // applied to the program's standard output by the shell
    bool onDisplay;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, EndsWithStatusZeroAfterTheFirstTick) {
    const OutputCase& c = GetParam();
    std::unique_ptr<testsupport::XServer> server;
    testsupport::Environment env =
        testsupport::environmentWith({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    if (c.onDisplay) {
        ASSERT_TRUE(testsupport::onPath("Xvfb")) << "Xvfb is installed by tools/setup test";
        server = std::make_unique<testsupport::XServer>();
        env = server->env();
    }

    auto start = std::chrono::steady_clock::now();
    auto result = testsupport::run(
        {"bash", "-c", std::string("exec \"$0\" ") + c.redirection, HANDPULSE_PATH}, env, 10s);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_FALSE(result.timedOut) << "still running after 10 s";
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.err, "");
    // The first tick comes one second after start-up; generous bounds either side.
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 4.0);
}

INSTANTIATE_TEST_SUITE_P(
    Stdout, BrokenOutput,
    ::testing::Values(OutputCase{"ClosedWithoutDisplay", ">&-", false},
                      OutputCase{"ClosedOnADisplay", ">&-", true},
                      OutputCase{"ClosedWithStdinAndStderrClosedToo", ">&- <&- 2>&-", true},
                      OutputCase{"FullWithoutDisplay", ">/dev/full", false},
                      OutputCase{"FullOnADisplay", ">/dev/full", true}),
    [](const ::testing::TestParamInfo<OutputCase>& output) { return output.param.name; });

} // namespace
} // namespace handpulse::testing
