// The run's deadline, through a probe program that arms it and then is stuck, or writes its
// line: a stuck run ends with the fallback line and status 0; a line that is being written is
// neither cut nor followed by a second; a line out before the deadline is all there is. (Only
// a generous limit against hanging is timed.)

#include "process.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::string record = R"({"name":"n","path":"p","title":"t"})";

testsupport::RunResult probe(const std::string& how, const std::string& redirection = "") {
    return testsupport::run(
        {"/bin/sh", "-c", "exec \"$0\" \"$1\" " + redirection, DEADLINE_PROBE_PATH, how},
        testsupport::environmentWith({}), 20s);
}

struct Case {
    const char* how;
    std::string out;
};

class Deadline : public testing::TestWithParam<Case> {};

TEST_P(Deadline, EndsTheRunWithOneLineAndStatusZero) {
    auto result = probe(GetParam().how);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedWith(0)) << result.status;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Runs, Deadline,
                         testing::Values(Case{"asleep", "{}\n"}, Case{"spinning", "{}\n"},
                                         Case{"inherited", "{}\n"},
                                         Case{"slow line", record + "\n"},
                                         Case{"line then stuck", record + "\n"},
                                         Case{"line in time", record + "\n"}),
                         [](const auto& param) {
                             std::string name;
                             for (char c : std::string(param.param.how)) {
                                 name += c == ' ' ? '_' : c;
                             }
                             return name;
                         });

// With nowhere to write, the deadline still ends the run, quietly.
TEST(DeadlineWithoutAStandardOutput, StillEndsTheRun) {
    for (const auto* redirection : {">&-", ">/dev/full"}) {
        auto result = probe("asleep", redirection);
        EXPECT_FALSE(result.timedOut) << redirection;
        EXPECT_TRUE(result.exitedWith(0)) << redirection << ": " << result.status;
        EXPECT_EQ(result.err, "") << redirection;
        EXPECT_EQ(result.out, "") << redirection;
    }
}

} // namespace
