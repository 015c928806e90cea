// Standard output that cannot take a line: closed before the program starts, or a device that is
// always full. The first line fails, and the program ends with status 0 right after the first
// tick, with nothing on standard error; also on a display, where a closed standard output must
// not hand its number to the X connection and the lines go to the server instead.
//
// And standard output that can take no line for now: a pipe or a terminal in non-blocking mode
// that is full, as a reader that set the mode and has not read yet leaves it. The program waits
// for room, asleep, and goes on, losing no line and writing none twice; only the reader going
// away ends it.

#include "monitor_session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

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

// ---- a non-blocking output that is full: a pipe, or a terminal ----

enum class OutputKind { pipe, terminal };

// The program's standard output, in non-blocking mode and full before the program gets it; the
// test keeps the reading end. A pipe, or a pseudo-terminal whose output the test reads on its
// master side: on a terminal the wait must not spin, which a wait that does not support devices
// (macOS's poll) would.
class FullOutput {
public:
    explicit FullOutput(OutputKind kind) {
        if (kind == OutputKind::pipe ? !openPipe() : !openTerminal()) {
            return;
        }
        ::fcntl(writing_, F_SETFL, ::fcntl(writing_, F_GETFL) | O_NONBLOCK);
        // Filler without line feeds, in large writes and then byte by byte to the last one. A
        // terminal moves what it holds on to its reading side's buffer in the background, which
        // makes room again: the filling goes on until no room comes for a tenth of a second.
        const std::string filler(4096, '#');
        do {
            for (std::size_t chunk : {filler.size(), std::size_t{1}}) {
                // A terminal may take part of a write.
                for (ssize_t wrote; (wrote = ::write(writing_, filler.data(), chunk)) > 0;) {
                    filled_ += static_cast<std::size_t>(wrote);
                }
            }
            full_ = filled_ > 0 && errno == EAGAIN;
        } while (full_ && roomWithin(100ms));
    }
    ~FullOutput() {
        closeWriting();
        closeReading();
    }
    FullOutput(const FullOutput&) = delete;
    FullOutput& operator=(const FullOutput&) = delete;

    bool full() const { return full_; }
    int writing() const { return writing_; }
    void closeWriting() { closeFd(writing_); }
    void closeReading() { closeFd(reading_); }

    // Reads the filler back; false when it did not all come within the limit.
    bool drainFiller() {
        std::string chunk(4096, '\0');
        std::size_t left = filled_;
        while (left > 0) {
            if (!readable(3s)) {
                return false;
            }
            ssize_t got = ::read(reading_, chunk.data(), std::min(left, chunk.size()));
            if (got <= 0) {
                return false;
            }
            left -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // The next line the program wrote after the filler, without its line feed.
    std::optional<std::string> readLine(std::chrono::milliseconds limit) {
        for (;;) {
            auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            char chunk[256];
            ssize_t got = readable(limit) ? ::read(reading_, chunk, sizeof chunk) : 0;
            if (got <= 0) {
                return std::nullopt;
            }
            pending_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    bool openPipe() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return false;
        }
        reading_ = ends[0];
        writing_ = ends[1];
        return true;
    }
    // The terminal in raw mode, so that its bytes come through as written (no CR before LF).
    bool openTerminal() {
        reading_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (reading_ < 0 || ::grantpt(reading_) != 0 || ::unlockpt(reading_) != 0) {
            return false;
        }
        const char* name = ::ptsname(reading_);
        writing_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        termios mode{};
        if (writing_ < 0 || ::tcgetattr(writing_, &mode) != 0) {
            return false;
        }
        ::cfmakeraw(&mode);
        return ::tcsetattr(writing_, TCSANOW, &mode) == 0;
    }
    static void closeFd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    bool readable(std::chrono::milliseconds limit) {
        pollfd input{reading_, POLLIN, 0};
        return ::poll(&input, 1, static_cast<int>(limit.count())) > 0;
    }
    bool roomWithin(std::chrono::milliseconds limit) {
        pollfd output{writing_, POLLOUT, 0};
        return ::poll(&output, 1, static_cast<int>(limit.count())) > 0;
    }

    int reading_ = -1;
    int writing_ = -1;
    std::size_t filled_ = 0;
    bool full_ = false;
    std::string pending_;
};

struct FullOutputCase {
    const char* name;
    OutputKind kind;
};

void PrintTo(const FullOutputCase& c, std::ostream* out) {
    *out << c.name;
}

class NonBlockingOutput : public ::testing::TestWithParam<FullOutputCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
            << "Xvfb and xdotool are installed by tools/setup test";
        ASSERT_TRUE(output.full()) << "the output could not be filled";
        server = std::make_unique<testsupport::XServer>();
        testsupport::Streams streams;
        streams.stdoutFd = output.writing();
        monitor = std::make_unique<testsupport::Child>(std::vector<std::string>{HANDPULSE_PATH},
                                                       server->env(), streams);
        output.closeWriting();
        // The first line finds the output full.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return waitsToWriteStdout(monitor->pid()) || !monitor->running(); }, 5s))
            << "never seen asleep in select(2) for room on its standard output";
        ASSERT_TRUE(monitor->running()) << "ended at a full output, status " << monitor->stop();
    }

    FullOutput output{GetParam().kind};
    std::unique_ptr<testsupport::XServer> server;
    std::unique_ptr<testsupport::Child> monitor;
};

// The wait sleeps: a loop that spun on a wait answering at once would use about as much CPU time
// as the half second of wall time. Then the line that waited goes out first and once, then the
// next tick's line, which covers the whole wait: it shows the key pressed during it.
TEST_P(NonBlockingOutput, AFullOutputIsWaitedForWithoutSpinningAndNoLineIsLostOrDoubled) {
    const double cpuBefore = cpuSeconds(monitor->pid());
    const auto blockedSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(xdotool(server->env(), {"key", "a"}));
    std::this_thread::sleep_until(blockedSince + 500ms);
    const double blockedCpu = cpuSeconds(monitor->pid()) - cpuBefore;
    const double blockedWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - blockedSince).count();
    EXPECT_TRUE(waitsToWriteStdout(monitor->pid())) << "no longer waiting before the reader read";
    EXPECT_LT(blockedCpu, idleCpuShare * blockedWall)
        << blockedCpu << " s of CPU time in " << blockedWall << " s of waiting";
    ASSERT_TRUE(output.drainFiller());

    EXPECT_EQ(output.readLine(3s).value_or("(no line)"), idleLine) << "the line that waited";
    EXPECT_EQ(output.readLine(3s).value_or("(no line)"), "1 0 0 1") << "the line after the wait";
    std::optional<std::string> later = output.readLine(3s);
    EXPECT_TRUE(later) << "the lines stopped";
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

// A closed reading end fails the next write: a broken pipe, or on a terminal whose master side
// is gone, an input/output error.
TEST_P(NonBlockingOutput, TheReaderGoingAwayDuringTheWaitEndsIt) {
    output.closeReading();

    auto status = monitor->wait(3s);
    ASSERT_TRUE(status) << "still running after its reader went away";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

INSTANTIATE_TEST_SUITE_P(Stdout, NonBlockingOutput,
                         ::testing::Values(FullOutputCase{"Pipe", OutputKind::pipe},
                                           FullOutputCase{"Terminal", OutputKind::terminal}),
                         [](const ::testing::TestParamInfo<FullOutputCase>& output) {
                             return output.param.name;
                         });

} // namespace
} // namespace handpulse::testing
