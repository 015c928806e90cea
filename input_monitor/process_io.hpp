#pragma once

// The C library side of handpulse, the same on every system: the buffering of standard output,
// the broken-pipe signal, the process id, the one write of each line, and the ending.

#include <cstdint>
#include <string>

namespace handpulse {

// Standard output sends each line at its line feed.
void lineBufferStdout();

// A write to a closed pipe then fails with an error instead of ending the process.
void ignoreSigpipe();

// Our own process id, widened with its sign.
std::int64_t ownProcessId();

// Writes `line` with one fputs; false when it failed or the stream reports an error.
bool writeStdoutLine(const std::string& line);

[[noreturn]] void exitProcess(int status);

} // namespace handpulse
