#include "process_io.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace handpulse {

void lineBufferStdout() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void ignoreSigpipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::int64_t ownProcessId() {
    return static_cast<std::int64_t>(::getpid());
}

bool writeStdoutLine(const std::string& line) {
    int written = std::fputs(line.c_str(), stdout);
    return written >= 0 && std::ferror(stdout) == 0;
}

void exitProcess(int status) {
    std::exit(status);
}

} // namespace handpulse
