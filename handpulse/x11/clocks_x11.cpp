#include "clocks_x11.hpp"

#include <ctime>

namespace handpulse::x11 {

double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace handpulse::x11
