// The platform operations of handpulse answered from an X server: the idle readings come from
// the stamps of the raw events read on the connection, the tap's callback sees each of those
// events, and one loop waits for them and for the timer.

#include "clocks_x11.hpp"
#include "last_events_x11.hpp"
#include "main_loop_x11.hpp"
#include "platform.hpp"
#include "xinput_x11.hpp"

#include <limits>
#include <utility>

namespace handpulse::platform {
namespace {

x11::EventStamps stamps;
x11::XInput input(stamps);
x11::Timer timer;

} // namespace

double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) {
    double now = x11::monotonicNow();
    switch (state) {
    case 0:
        return stamps.every.secondsSince(type, now);
    case 1:
        return stamps.device.secondsSince(type, now);
    default:
        return std::numeric_limits<double>::infinity();
    }
}

bool installTap(std::uint64_t /*mask: the core tells observed types apart itself*/,
                TapCallback callback) {
    if (!input.open()) {
        return false;
    }
    input.setCallback(callback);
    return true;
}

// The clock the events are stamped on, so a window and the readings compared with it agree.
double monotonicSeconds() {
    return x11::monotonicNow();
}

void scheduleTimer(double interval, std::function<void()> handler) {
    timer.interval = interval;
    timer.due = x11::monotonicNow() + interval;
    timer.handler = std::move(handler);
}

void runMainLoop() {
    x11::runLoop(input, timer);
}

} // namespace handpulse::platform
