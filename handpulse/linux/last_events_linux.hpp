#pragma once

// When the last event of each type happened, as the Linux backends report the events they read:
// one set of stamps for every event of the session, one for input from the devices only.

#include "event_types.hpp"

#include <array>
#include <limits>

namespace handpulse::chooser {

// The monotonic time of the last event of each type; minus infinity for none yet, so that the
// seconds since it come out as positive infinity.
class LastEvents {
public:
    LastEvents() { at_.fill(-infinity); }
    void stamp(EventType type, double now) {
        if (type < at_.size()) {
            at_[type] = now;
        }
    }
    // An event found only after it happened, known to have happened at `at` or later: a later
    // stamp already there stays.
    void stampIfLater(EventType type, double at) {
        if (type < at_.size() && at > at_[type]) {
            at_[type] = at;
        }
    }
    double secondsSince(EventType type, double now) const {
        return type < at_.size() ? now - at_[type] : infinity;
    }

private:
    static constexpr double infinity = std::numeric_limits<double>::infinity();
    std::array<double, 64> at_{};
};

struct EventStamps {
    LastEvents every;  // every event of the session
    LastEvents device; // only events from the input devices
};

} // namespace handpulse::chooser
