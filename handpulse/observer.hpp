#pragma once

// The event-tap observer: which event types the tap listens to, and how each observed event is
// classified by the process that produced it into the tap flags the decision reads.

#include "activity.hpp"

#include <cstdint>

namespace handpulse {

using EventMask = std::uint64_t;

// Reads the source process id of an event the platform handed to the tap: 0 for input from
// the devices.
using SourcePid = std::int64_t (*)(void* event);

// The tap's callback as the platform layer calls it, once per event or tap notice. True when
// the platform has disabled the tap and the platform layer must enable it again.
using TapCallback = bool (*)(EventType type, void* event, SourcePid sourcePid);

// Set once at start-up, before the tap is made.
extern std::int64_t me; // our own process id; our own events are ignored
extern TypeList mouseTypes;
extern EventMask mask;
extern TapCallback onMouse;

// The observed types: movement and drags, button presses, then the scroll wheel.
TypeList mouseTypeList();

// One bit per type of 63 or less; a type of 64 or more adds no bit.
EventMask buildMask(const TypeList& types);

// Whether the tap observes `type`: its bit is set in `mask`. Types above 63, among them the
// tap-disabled notices, are rejected before any shift.
bool observed(EventType type);

// Whether `type` is one of the notices the platform sends when it has disabled the tap: it
// does so when a callback is too slow, and when the user's input turns it off.
bool tapDisabled(EventType type);

// The classification behind onMouse. The source process id is read only for observed types.
// A tap-disabled notice sets no flag; the answer is true for it, so the tap is enabled again
// and its evidence keeps coming for the rest of the run (a tap left disabled would leave the
// decision reading tap evidence that never arrives in place of the hardware readings).
bool observe(EventType type, void* event, SourcePid sourcePid);

// Builds mouseTypes, mask and onMouse, then asks `makeTap` for a tap on them; tapWorks tells
// whether one was made.
void setUpTap(const std::function<bool(EventMask, TapCallback)>& makeTap);

} // namespace handpulse
