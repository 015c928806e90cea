#include "pointer_warps_x11.hpp"

namespace handpulse::x11 {

// Request numbers are compared as they are: a connection would have to make four billion
// requests, more than a century of ticks, before they wrap.
void WarpWatch::moved(std::uint32_t sequence) {
    if (asked_ && sequence >= *asked_) {
        motionAfter_ = true;
    } else {
        motionBefore_ = true;
    }
}

bool WarpWatch::answered(PointerPosition position) {
    bool warped = known_ && *known_ != position && !motionBefore_;
    known_ = position;
    motionBefore_ = motionAfter_;
    motionAfter_ = false;
    asked_.reset();
    return warped;
}

void WarpWatch::unanswered() {
    motionBefore_ = motionBefore_ || motionAfter_;
    motionAfter_ = false;
    asked_.reset();
}

} // namespace handpulse::x11
