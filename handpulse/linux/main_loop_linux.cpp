#include "main_loop_linux.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <poll.h>
#include <span>
#include <vector>

namespace handpulse::chooser {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

timespec timeout(double seconds) {
    double clamped = std::max(seconds, 0.0);
    double whole = std::floor(clamped);
    return {static_cast<time_t>(whole), static_cast<long>((clamped - whole) * 1e9)};
}

// After a wake-up that brought input nothing is watched for a while, so a stream of input costs
// a few dozen wake-ups a second instead of one per event. Input that comes meanwhile is stamped
// when it is read, at most that much after it happened: inside the overlap of consecutive
// windows. The X server keeps what it has to send for as long as it takes; a device's buffer in
// the kernel holds about 40 ms of the fastest mouse's records (128 records, at 3 or 4 a
// millisecond), after which the kernel drops the older ones, so the devices are read sooner.
constexpr double deviceBatchDelay = 0.02;
constexpr double serverBatchDelay = 0.04;

} // namespace

double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

void runLoop(evdev::Devices& devices, x11::XInput& x, Timer& timer) {
    std::vector<pollfd> fds;
    double quietUntil = -infinity;
    for (;;) {
        double now = monotonicNow();
        double due = timer.handler ? timer.due : infinity;
        if (now < quietUntil && now < due) {
            timespec sleep = timeout(std::min(quietUntil, due) - now);
            ::ppoll(nullptr, 0, &sleep, nullptr);
            continue;
        }
        fds.clear();
        devices.addWaits(fds);
        std::size_t deviceWaits = fds.size();
        x.addWaits(fds);
        timespec wait = timeout(x.pending() ? 0.0 : due - now);
        bool pending = x.pending();
        int ready = ::ppoll(fds.data(), fds.size(), std::isfinite(due) || pending ? &wait : nullptr,
                            nullptr);
        bool deviceInput = false;
        bool serverInput = false;
        if (ready > 0 || pending) {
            std::span<const pollfd> all(fds);
            deviceInput = devices.ready(all.first(deviceWaits));
            serverInput = x.ready(all.subspan(deviceWaits));
        }
        now = monotonicNow();
        if (now >= due) {
            // Input that came before the firing belongs to its window, and so does a warp of the
            // pointer since the previous firing.
            x.beforeTick();
            timer.handler();
            x.connectIfDue(monotonicNow());
            timer.due = nextFiring(timer.due, timer.interval, monotonicNow());
            quietUntil = -infinity;
        } else if (deviceInput || serverInput) {
            quietUntil = now + (deviceInput ? deviceBatchDelay : serverBatchDelay);
        }
    }
}

} // namespace handpulse::chooser
