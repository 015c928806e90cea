#pragma once

// The bound of a whole run. Every wait a backend makes has a deadline of its own; this one
// holds whatever the run is stuck in (a library's own wait, the system), so that a run always
// ends with one line and exit status 0: the empty-object line when the desktop has not given
// its answer in time.

#include "focus.hpp"

#include <chrono>
#include <string_view>

namespace focusline {

// How long a run may take from its start until its line is out. The waits of the backends a
// run may go through one after another stay below it, so that it only ever ends a run that
// is stuck.
inline constexpr std::chrono::milliseconds runBound{1400};

// Arms the run's deadline, `bound` from now: once it passes before the run's line is out,
// `fallback` and one line feed are written to standard output and the process ends at once
// with exit status 0, wherever it was.
void armDeadline(std::chrono::milliseconds bound, std::string_view fallback);

// Writes the run's line with `write` and flushes standard output, with the deadline held off
// meanwhile, so that it can neither cut the line nor add a second one. Once the line is out,
// the deadline, should it pass before the process has ended, only ends it.
void writeBeforeDeadline(std::string_view line, const LineWriter& write);

} // namespace focusline
