// The run's deadline on POSIX systems: a real-time interval timer whose signal handler writes
// the fallback line with write(2) and ends the process with _exit(2), both async-signal-safe,
// so it holds wherever the program is stuck when it fires, inside a library too.
//
// Which line goes out is settled by one atomic stage, not by blocking the signal: a library
// may have threads of its own, and the signal goes to any thread that does not block it. The
// run claims the output before it writes its own line; the handler claims it before writing
// the fallback; whoever comes second writes nothing. After the first expiry the timer goes on
// ticking, and the handler may interrupt itself (SA_NODEFER), so a line stuck in a full pipe,
// or an exit stuck in a library's destructor, is still ended at the last moment.

#include "audio_platform.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

namespace voxwatch::platform {
namespace {

enum Stage : int {
    running,  // nobody has claimed standard output
    ownLine,  // the run writes its own line
    fallback, // the handler writes the fallback line
    done,     // the run's own line is out
};

std::atomic<int> stage{running};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free stage");

// Set before the timer is armed and only read afterwards.
const char* fallbackText = nullptr;
std::size_t fallbackSize = 0;
std::int64_t endAt = 0; // nanoseconds on the monotonic clock

// How often the timer fires after its first expiry, until the end.
constexpr long tickMicroseconds = 50'000;

std::int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void onDeadline(int) {
    const int saved = errno;
    int expected = running;
    if (stage.compare_exchange_strong(expected, fallback)) {
        std::size_t written = 0;
        while (written < fallbackSize) {
            const ssize_t n =
                ::write(STDOUT_FILENO, fallbackText + written, fallbackSize - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
        ::_exit(0);
    }
    // The run's own line is out, or is being written (or the fallback is, by another thread):
    // only the end may cut it short.
    if (expected == done || monotonicNow() >= endAt) {
        ::_exit(0);
    }
    errno = saved;
}

// A closed standard descriptor would be taken by the next file or socket opened, and the
// deadline's line would go there.
void holdStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

timeval interval(std::chrono::microseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return timeval{static_cast<time_t>(seconds.count()),
                   static_cast<suseconds_t>((span - seconds).count())};
}

} // namespace

void armDeadline(std::string_view fallbackLine, std::chrono::milliseconds answerBy,
                 std::chrono::milliseconds endBy) {
    holdStandardDescriptors();
    fallbackText = fallbackLine.data();
    fallbackSize = fallbackLine.size();
    endAt = monotonicNow() + std::chrono::nanoseconds(endBy).count();

    struct sigaction action {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NODEFER;
    ::sigaction(SIGALRM, &action, nullptr);
    // A signal mask inherited from the parent could hold the timer's signal back for good.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);

    const itimerval timer{
        interval(std::chrono::microseconds(tickMicroseconds)),
        interval(std::chrono::duration_cast<std::chrono::microseconds>(answerBy))};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void beginOwnLine() {
    int expected = running;
    if (stage.compare_exchange_strong(expected, ownLine)) {
        return;
    }
    // The handler is writing the fallback line on another thread, and ends the process.
    for (;;) {
        ::pause();
    }
}

void ownLineDone() {
    stage.store(done);
}

} // namespace voxwatch::platform
