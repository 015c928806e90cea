// voxwatch's deadline in a stand-in program (deadline_probe, with bounds of 0.2 and 0.5 s)
// that gets stuck in each way a run can: before its line, with the signal left to another
// thread or blocked and ignored by its parent, in an exit handler after its line, in a write
// to a full pipe; and that writes its line just around the bound. Every run ends with status 0
// and exactly one line, or none where no line could be written.

#include "process.hpp"
#include "temp_dir.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace voxwatch {
namespace {

using namespace std::chrono_literals;
using testsupport::RunResult;

// Far above the probe's own end at 0.5 s: a run cut off here did not end by itself.
constexpr auto hangBound = 5s;

RunResult runProbe(const std::vector<std::string>& args) {
    std::vector<std::string> argv{DEADLINE_PROBE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, testsupport::environmentWith({}), hangBound);
}

void expectLine(const RunResult& result, const std::string& line) {
    EXPECT_FALSE(result.timedOut) << "not ended by the deadline";
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    EXPECT_EQ(result.out, line);
    EXPECT_EQ(result.err, "");
}

struct Stuck {
    const char* name;
    std::vector<std::string> args;
};

class StuckBeforeItsLine : public ::testing::TestWithParam<Stuck> {};

TEST_P(StuckBeforeItsLine, TheDeadlineWritesZeroAndEndsTheProcess) {
    expectLine(runProbe(GetParam().args), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, StuckBeforeItsLine,
                         ::testing::Values(Stuck{"Waiting", {"hang"}},
                                           Stuck{"SignalLeftToAnotherThread", {"thread"}},
                                           Stuck{"SignalBlockedAndIgnoredByTheParent",
                                                 {"masked", DEADLINE_PROBE_PATH, "hang"}},
                                           Stuck{"OnAnotherThreadWithTheParentsMask",
                                                 {"masked", DEADLINE_PROBE_PATH, "thread"}}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(StuckAfterItsLine, InAnExitHandlerTheLineStaysTheOnlyOneAndTheProcessEnds) {
    expectLine(runProbe({"own-then-hang"}), "1\n");
}

// The run's own line and the deadline's meet: whichever comes first is the only line.
TEST(AroundTheBound, ExactlyOneLineGoesOutWhicheverComesFirst) {
    int own = 0;
    int fallback = 0;
    for (int i = 0; i < 60; ++i) {
        const long at = 14'000 + 200 * i; // 14 to 26 ms, across the bound at 20 ms
        const RunResult result = runProbe({"own-at", std::to_string(at)});
        SCOPED_TRACE("own line at " + std::to_string(at) + " us");
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
        EXPECT_TRUE(result.out == "1\n" || result.out == "0\n") << "output '" << result.out << "'";
        own += result.out == "1\n" ? 1 : 0;
        fallback += result.out == "0\n" ? 1 : 0;
    }
    // Both sides of the bound were reached, or the check says nothing.
    EXPECT_GT(own, 0);
    EXPECT_GT(fallback, 0);
}

// A reader that never reads: the own line cannot go out, and the end still comes.
TEST(StuckInItsWrite, AFullPipeEndsTheProcessAtTheEndWithNothingMoreWritten) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(ends[1], filler.data(), filler.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    // The last bytes of room too, so that even a two-byte write blocks.
    while (::write(ends[1], "x", 1) == 1) {
        ++filled;
    }
    ::fcntl(ends[1], F_SETFL, 0);

    testsupport::Child probe({DEADLINE_PROBE_PATH, "own-at", "0"}, testsupport::environmentWith({}),
                             testsupport::Streams{false, false, ends[1]});
    ::close(ends[1]);
    const auto status = probe.wait(hangBound);
    ASSERT_TRUE(status.has_value()) << "the write held the process past its end";
    int ended = *status;
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "wait status " << ended;

    std::string drained;
    char buffer[65536];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        drained.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    EXPECT_EQ(drained.size(), filled) << "a line went out after all";
}

// Started with standard output closed, the next file opened would take its number, and the
// deadline's line would go there.
TEST(StandardOutputClosed, TheDeadlinesLineGoesIntoNoFileTheRunOpened) {
    testsupport::TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const RunResult result = testsupport::run(
        {"sh", "-c", "exec \"$0\" open \"$1\" >&-", DEADLINE_PROBE_PATH, fifo.string()},
        testsupport::environmentWith({}), hangBound);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    char buffer[16];
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    EXPECT_LE(got, 0) << "the deadline wrote into the file the run opened";
    ::close(reader);
}

} // namespace
} // namespace voxwatch
