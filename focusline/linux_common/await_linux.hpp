#pragma once

// Waiting on a socket within a run's deadline, for the backends that speak to a local server
// themselves (sway's IPC, the Wayland connection). Header-only: the Wayland module, a shared
// object of its own, uses it too.

#include <cerrno>
#include <chrono>
#include <poll.h>

namespace focusline {

// Waits until the socket is ready for `events` or the deadline passes; false on timeout or
// error.
inline bool await(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

} // namespace focusline
