#pragma once

// The C library side of handpulse, the same on every system: the buffering of standard output,
// the broken-pipe signal, the process id, the one write of each line, and the ending.

#include <cstdint>
#include <string>

namespace handpulse {

// Standard output sends each line at its line feed. Before that, a standard descriptor the
// process was started without (`>&-`) is taken by a read-only /dev/null, so that no connection
// opened later gets its number: the lines would go into that connection. On the read-only
// descriptor the first write fails, and the program ends as for any failed write.
void prepareStdout();

// A write to a closed pipe then fails with an error instead of ending the process.
void ignoreSigpipe();

// Our own process id, widened with its sign.
std::int64_t ownProcessId();

// Writes `line` with one fputs; false when it failed or the stream reports an error.
bool writeStdoutLine(const std::string& line);

[[noreturn]] void exitProcess(int status);

} // namespace handpulse
