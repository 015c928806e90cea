#include "clocks_x11.hpp"

#include <ctime>

namespace handpulse::x11 {
namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

double monotonicNow() {
    return secondsOf(CLOCK_MONOTONIC);
}

double wallClockNow() {
    return secondsOf(CLOCK_REALTIME);
}

} // namespace handpulse::x11
