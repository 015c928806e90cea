#pragma once

// The X11 backend's main loop: one thread that waits for events on the connection and for the
// timer, so the timer's firings and the tap's callbacks run one at a time.

#include "xinput_x11.hpp"

#include <functional>

namespace handpulse::x11 {

struct Timer {
    double interval = 0.0;
    double due = 0.0; // monotonic
    std::function<void()> handler;
};

// The next scheduled firing after `now`: a late firing is not repeated for the times missed.
double nextFiring(double due, double interval, double now);

// Runs for ever: fires `timer` when it is due, and reads what comes on `input` meanwhile.
[[noreturn]] void runLoop(XInput& input, Timer& timer);

} // namespace handpulse::x11
