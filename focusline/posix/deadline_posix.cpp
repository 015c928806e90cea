// The deadline is the process's real-time interval timer (setitimer, which macOS has too; its
// POSIX timers it has not), and SIGALRM's handler ends the run. The handler does only what is
// safe in a signal handler, whatever the signal interrupted: write(2) of a line laid out
// beforehand, then _exit.

#include "deadline.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

namespace focusline {
namespace {

// The fallback line with its line feed, laid out before the timer is armed.
char fallbackLine[64];
std::size_t fallbackSize = 0;

// Set once the run's own line is out (the handler then writes nothing).
volatile std::sig_atomic_t lineOut = 0;

extern "C" void onDeadline(int) {
    if (lineOut == 0) {
        const char* next = fallbackLine;
        std::size_t left = fallbackSize;
        while (left > 0) {
            auto written = ::write(STDOUT_FILENO, next, left);
            if (written > 0) {
                next += written;
                left -= static_cast<std::size_t>(written);
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
    ::_exit(0);
}

sigset_t alarmSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    return set;
}

} // namespace

void armDeadline(std::chrono::milliseconds bound, std::string_view fallback) {
    fallbackSize = std::min(fallback.size(), sizeof fallbackLine - 1);
    std::memcpy(fallbackLine, fallback.data(), fallbackSize);
    fallbackLine[fallbackSize++] = '\n';

    struct sigaction action {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    // Whoever started the program may have left the signal blocked.
    auto alarm = alarmSignal();
    ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);

    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(bound).count();
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

void writeBeforeDeadline(std::string_view line, const LineWriter& write) {
    auto alarm = alarmSignal();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &alarm, &previous);
    write(line);
    std::fflush(stdout);
    lineOut = 1;
    // A deadline that passed meanwhile ends the process here, the line out.
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace focusline
