#include "main_loop_x11.hpp"

#include "clocks_x11.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <poll.h>

namespace handpulse::x11 {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Sleeps until `fd` has something to read (when it is not -1) or `seconds` have passed.
void waitFor(int fd, double seconds) {
    pollfd connection{fd, POLLIN, 0};
    nfds_t count = connection.fd >= 0 ? 1 : 0;
    timespec timeout{};
    timespec* limit = nullptr;
    if (std::isfinite(seconds)) {
        double clamped = std::max(seconds, 0.0);
        double whole = std::floor(clamped);
        timeout.tv_sec = static_cast<time_t>(whole);
        timeout.tv_nsec = static_cast<long>((clamped - whole) * 1e9);
        limit = &timeout;
    }
    ::ppoll(count > 0 ? &connection : nullptr, count, limit, nullptr);
}

// After a wake-up that brought events the connection is left alone this long, so a stream of
// input costs a few dozen wake-ups a second instead of one per event. Events that come meanwhile
// are stamped when they are read, at most this much after they happened: well inside the
// overlap of consecutive windows.
constexpr double batchDelay = 0.02;

} // namespace

double nextFiring(double due, double interval, double now) {
    if (!(interval > 0.0)) {
        return infinity;
    }
    double next = due + interval;
    if (next <= now) {
        next += std::floor((now - next) / interval + 1.0) * interval;
    }
    return next;
}

void runLoop(XInput& input, Timer& timer) {
    double quietUntil = -infinity;
    for (;;) {
        double now = monotonicNow();
        if (timer.handler && now >= timer.due) {
            // Events that came before the firing belong to its window, and so does a warp of the
            // pointer since the previous firing.
            input.drain();
            input.checkPointer();
            timer.handler();
            timer.due = nextFiring(timer.due, timer.interval, monotonicNow());
            continue;
        }
        double wait = timer.handler ? timer.due - now : infinity;
        bool watch = now >= quietUntil;
        waitFor(watch ? input.fd() : -1, watch ? wait : std::min(wait, quietUntil - now));
        if (input.drain() > 0) {
            quietUntil = monotonicNow() + batchDelay;
        }
    }
}

} // namespace handpulse::x11
