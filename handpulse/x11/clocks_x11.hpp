#pragma once

// The clocks of the X11 backend: the monotonic one, which every event stamp, wait and timer
// runs on, and the wall clock.

namespace handpulse::x11 {

// Seconds on a clock that nothing sets, from an unspecified start.
double monotonicNow();

// Seconds since the Unix epoch, as the system's date and time say.
double wallClockNow();

} // namespace handpulse::x11
