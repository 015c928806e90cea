// Standard output that cannot take a line: closed before the program starts, or a device that is
// always full. The first line fails, and the program ends with status 0 right after the first
// tick, with nothing on standard error; also on a display, where a closed standard output must
// not hand its number to the X connection and the lines go to the server instead.
//
// And standard output that can take no line for now: a pipe in non-blocking mode that is full,
// as a reader that set the mode and has not read yet leaves it. The program waits for room and
// goes on, losing no line and writing none twice; only the reader going away ends it.

#include "monitor_session.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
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

// ---- a non-blocking pipe that is full ----

// A pipe whose writing end is in non-blocking mode and full before the program gets it; the test
// keeps the reading end.
class FullPipe {
public:
    FullPipe() {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return;
        }
        reading_ = ends[0];
        writing_ = ends[1];
        ::fcntl(writing_, F_SETFL, ::fcntl(writing_, F_GETFL) | O_NONBLOCK);
        // Filler without line feeds, in large writes and then byte by byte to the last one.
        const std::string filler(4096, '#');
        for (std::size_t chunk : {filler.size(), std::size_t{1}}) {
            while (::write(writing_, filler.data(), chunk) > 0) {
                filled_ += chunk;
            }
        }
        full_ = filled_ > 0 && errno == EAGAIN;
    }
    ~FullPipe() {
        closeWriting();
        closeReading();
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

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

    int reading_ = -1;
    int writing_ = -1;
    std::size_t filled_ = 0;
    bool full_ = false;
    std::string pending_;
};

class NonBlockingOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
            << "Xvfb and xdotool are installed by tools/setup test";
        ASSERT_TRUE(pipe.full()) << "the pipe could not be filled";
        server = std::make_unique<testsupport::XServer>();
        testsupport::Streams streams;
        streams.stdoutFd = pipe.writing();
        monitor = std::make_unique<testsupport::Child>(std::vector<std::string>{HANDPULSE_PATH},
                                                       server->env(), streams);
        pipe.closeWriting();
        // The first line finds the pipe full.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return waitsToWriteStdout(monitor->pid()) || !monitor->running(); }, 5s));
        ASSERT_TRUE(monitor->running()) << "ended at a full pipe, status " << monitor->stop();
    }

    FullPipe pipe;
    std::unique_ptr<testsupport::XServer> server;
    std::unique_ptr<testsupport::Child> monitor;
};

// The line that waited goes out first and once, then the next tick's line, which covers the
// whole wait: it shows the key pressed during it.
TEST_F(NonBlockingOutput, AFullPipeIsWaitedForAndNoLineIsLostOrDoubled) {
    ASSERT_TRUE(xdotool(server->env(), {"key", "a"}));
    ASSERT_TRUE(pipe.drainFiller());

    EXPECT_EQ(pipe.readLine(3s).value_or("(no line)"), idleLine) << "the line that waited";
    EXPECT_EQ(pipe.readLine(3s).value_or("(no line)"), "1 0 0 1") << "the line after the wait";
    std::optional<std::string> later = pipe.readLine(3s);
    EXPECT_TRUE(later) << "the lines stopped";
    EXPECT_TRUE(monitor->running());
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

TEST_F(NonBlockingOutput, TheReaderGoingAwayDuringTheWaitEndsIt) {
    pipe.closeReading();

    auto status = monitor->wait(3s);
    ASSERT_TRUE(status) << "still running after its reader went away";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

} // namespace
} // namespace handpulse::testing
