#pragma once

// The C library side of handpulse, the same on every system: standard output and its writes,
// the broken-pipe signal, the process id, and the ending.

#include "line_output.hpp"

#include <cstdint>
#include <string_view>

namespace handpulse {

// Before anything else touches standard output, a standard descriptor the process was started
// without (`>&-`) is taken by a read-only /dev/null, so that no connection opened later gets its
// number: the lines would go into that connection. On the read-only descriptor the first write
// fails, and the program ends as for any failed write. The stdio stream is made line-buffered;
// the lines themselves are written with write(2), which says how much of a line went out, where
// the stream drops what it could not write.
void prepareStdout();

// A write to a closed pipe then fails with an error instead of ending the process.
void ignoreSigpipe();

// Our own process id, widened with its sign.
std::int64_t ownProcessId();

// One write(2) of `rest` to standard output, made again when a signal interrupts it. A
// descriptor in non-blocking mode (the O_NONBLOCK flag belongs to the open pipe, which the
// process that started us may have set) that has no room reports a full output.
Written writeStdout(std::string_view rest);

// Waits without a limit until standard output has room, or has failed (its reader gone), which
// the next write reports; false only when the wait itself fails. It sleeps the while, on a
// terminal as on a pipe.
bool awaitStdoutRoom();

[[noreturn]] void exitProcess(int status);

} // namespace handpulse
