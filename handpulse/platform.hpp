#pragma once

// The platform operations handpulse needs, answered by one backend per system: idle readings
// per event type, the listen-only event tap, a monotonic clock, and the main loop with its
// repeating timer. Every function runs on the main thread.

#include <cstdint>
#include <functional>

namespace handpulse::platform {

// Seconds since the last event of `type` in event-source state `state` (0: every event of the
// session, 1: only the input devices). For a type never seen, macOS reads a finite number of
// seconds, as far back as its record of events goes (never an infinity); the Linux backends read
// positive infinity. Either reads as quiet.
double secondsSinceLastEventType(std::int32_t state, std::uint32_t type);

// Reads an observed event's source process id: 0 for input from the devices.
using SourcePid = std::int64_t (*)(void* event);
// Sees each event and tap notice; true when the tap must be enabled again.
using TapCallback = bool (*)(std::uint32_t type, void* event, SourcePid sourcePid);

// Makes a listen-only tap for the event types whose bits are set in `mask` and puts it on the
// main loop; `callback` then sees each event (the backend may hand it other types too, which
// the callback ignores), and the tap is enabled again whenever the callback asks. The tap is
// kept for the life of the process. False when no tap can be made.
bool installTap(std::uint64_t mask, TapCallback callback);

// Seconds on a clock that nothing sets and that only moves forward, from an unspecified start.
// The windows are measured on it: the clock the backend times its events on where it times them
// itself, else one that goes on counting while the machine sleeps.
double monotonicSeconds();

// A repeating timer on the main loop, first firing one `interval` from now.
void scheduleTimer(double interval, std::function<void()> handler);

// Runs the main loop: the timer's firings and the tap's callbacks, one at a time.
void runMainLoop();

} // namespace handpulse::platform
