#pragma once

// Start-up and the one-second tick of handpulse. Every platform operation reaches the core
// through Platform, so the order of start-up and the work of each tick run the same against
// the real system and against a script.

#include "activity.hpp"
#include "line_output.hpp"
#include "observer.hpp"

#include <functional>
#include <string>

namespace handpulse {

// Seconds on a monotonic clock, from an unspecified start: nothing sets it, so setting the date
// or a time correction never makes a window longer or shorter than the time that passed.
using Clock = std::function<double()>;

// The second clock reading of the latest tick, or the start-up reading before the first tick.
extern double last;

inline constexpr double timerInterval = 1.0;
// Each window reaches this far back before the previous tick, so consecutive windows overlap.
inline constexpr double windowOverlap = 0.05;

// One tick: measures the window since the previous tick, decides, and returns the report line.
// Device movement the tap saw in the window's last windowOverlap seconds also lies within the
// next window, so its evidence is kept for the next decision.
std::string tick(const Clock& monotonicSeconds, const Reading& read);

// The operations start-up and the ticks use, listed in the order start-up first uses them.
struct Platform {
    std::function<void()> lineBufferOutput;
    std::function<void()> ignoreBrokenPipe;
    std::function<std::int64_t()> processId;
    std::function<bool(EventMask, TapCallback)> installTap;
    Clock monotonicSeconds;
    // Makes a repeating timer on the main loop that calls `handler` every `interval` seconds,
    // the first time one interval from now.
    std::function<void(double interval, std::function<void()> handler)> scheduleTimer;
    // Runs the main loop; returns only if the loop ever ends.
    std::function<void()> runMainLoop;
    Reading read;
    // One write of part of a line to standard output, and the wait for room when it is full.
    WriteSome writeSome;
    AwaitRoom awaitRoom;
    std::function<void(int status)> exit;
};

// Sets the state in its fixed order, installs the tap, starts the timer and runs the main loop.
// Each tick writes its line whole (waiting while standard output is full) and, when the writing
// fails, ends the process with status 0. Returns the status for main should the loop return.
int startUp(const Platform& platform);

} // namespace handpulse
