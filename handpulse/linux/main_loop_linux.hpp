#pragma once

// The main loop on Linux: one thread that waits, in one poll, on the input devices, their watch,
// the X connections and the timer, so the timer's firings and the tap's callbacks run one at a
// time.

#include "devices_evdev.hpp"
#include "xinput_x11.hpp"

#include <functional>

namespace handpulse::chooser {

struct Timer {
    double interval = 0.0;
    double due = 0.0; // monotonic
    std::function<void()> handler;
};

// The next scheduled firing after `now`: a late firing is not repeated for the times missed.
double nextFiring(double due, double interval, double now);

// Seconds on the monotonic clock, which every stamp, wait, timer and window runs on.
double monotonicNow();

// Runs for ever: fires `timer` when it is due, and reads what comes from `devices` and `x`
// meanwhile, the devices first (see attribution_linux.hpp). After each firing, a display not
// connected is tried again.
[[noreturn]] void runLoop(evdev::Devices& devices, x11::XInput& x, Timer& timer);

} // namespace handpulse::chooser
