#pragma once

// The clock of the X11 backend: the monotonic one, which every event stamp, wait, timer and
// window runs on.

namespace handpulse::x11 {

// Seconds on a clock that nothing sets, from an unspecified start.
double monotonicNow();

} // namespace handpulse::x11
