#pragma once

// The once-a-second decision: which kinds of input happened in the window a tick covers, and
// whether that input came only from software posting events. Readings come through a function
// so the decision runs the same against the platform and against a script.

#include "event_types.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace handpulse {

using StateId = std::int32_t; // which event stream a reading is taken from
using TypeList = std::vector<EventType>;

// Seconds since the last event of `type` in `state`, read live: two calls at different moments
// may differ.
using Reading = std::function<double(StateId state, EventType type)>;

inline constexpr StateId combinedSessionState = 0; // every event, from devices and programs
inline constexpr StateId hidSystemState = 1;       // only events from the input devices

// Set once at start-up and never changed.
extern StateId combined;
extern StateId hardware;
extern TypeList keys;   // key down, modifier change, scroll wheel
extern TypeList clicks; // left, right and other button down
extern TypeList moves;  // movement and the three kinds of drag

// The tap's evidence. tapWorks is set at start-up; the tap sets the other two between ticks
// and each decision clears them.
extern bool tapWorks;
extern bool tapReal;    // device input seen since the last decision
extern bool tapProgram; // an event posted by another process seen since the last decision

// The category lists as start-up builds them; the order is the order of the readings.
TypeList keyTypes();
TypeList clickTypes();
TypeList moveTypes();

struct Activity {
    bool keysSeen = false;
    bool clicksSeen = false;
    bool movesSeen = false;
    bool programOnly = false;

    bool operator==(const Activity&) const = default;
};

// The smallest reading of `types` in `state`, all of them read in list order before the
// minimum is formed; positive infinity, with nothing read, for an empty list. A NaN in first
// place stays the result; a later NaN never replaces a number.
double since(const Reading& read, StateId state, const TypeList& types);

// The four flags for a window of `span` seconds. A reading lies within the window when it is
// strictly below `span`; a hardware reading of `span` or more is quiet. Clears tapReal and
// tapProgram as its last step.
Activity decide(const Reading& read, double span);

// "k c m p\n": the four flags as digits, one space between them.
std::string reportLine(const Activity& activity);

} // namespace handpulse
