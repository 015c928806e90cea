#include "process_io_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace handpulse {

namespace {

void holdClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number, so this one: the lower ones are open by now.
        int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

void prepareStdout() {
    holdClosedStandardDescriptors();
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
