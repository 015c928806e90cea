#include "process_io_posix.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/select.h>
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

Written writeStdout(std::string_view rest) {
    for (;;) {
        ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written > 0) {
            return {Written::Outcome::wrote, static_cast<std::size_t>(written)};
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return {Written::Outcome::full, 0};
        }
        return {Written::Outcome::failed, 0};
    }
}

// select(2), not poll(2): macOS's poll does not support devices, so on a terminal it would answer
// at once (POLLNVAL) and the writing would spin. select waits on terminals, pipes and sockets
// alike on both systems.
bool awaitStdoutRoom() {
    for (;;) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(STDOUT_FILENO, &writable);
        // Room, or an error or hang-up (reported as writable): either way the next write tells
        // what it is.
        if (::select(STDOUT_FILENO + 1, nullptr, &writable, nullptr, nullptr) > 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void exitProcess(int status) {
    std::exit(status);
}

} // namespace handpulse
