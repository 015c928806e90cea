#include "display_wlr.hpp"

#include "await_linux.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace focusline::wlr {
namespace {

void quiet(const char*, va_list) {}

// The socket path $WAYLAND_DISPLAY names, resolved as libwayland resolves it.
std::optional<std::string> socketPath() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    if (*name == '/') {
        return name;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return std::nullopt;
    }
    return std::string(runtime) + "/" + name;
}

// A non-blocking connection: a blocking connect to a listener whose backlog is full would
// wait without end.
int connectTo(const std::string& path, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, which leaves room for the terminating zero that the zeroed
    // address supplies.
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    // `error` first keeps errno from connect, then receives SO_ERROR: a writable socket only shows
    // that the attempt has ended, not that it succeeded.
    int error = errno;
    socklen_t size = sizeof error;
    if (error == EINPROGRESS && await(fd, POLLOUT, deadline) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        return fd;
    }
    ::close(fd);
    return -1;
}

void onSyncDone(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener syncListener{onSyncDone};

} // namespace

Display::Display(Deadline deadline) : deadline_(deadline) {
    wl_log_set_handler_client(quiet);
    auto path = socketPath();
    if (!path) {
        return;
    }
    int fd = connectTo(*path, deadline_);
    if (fd < 0) {
        return;
    }
    // libwayland owns the descriptor from here, and closes it when the connection fails.
    display_ = wl_display_connect_to_fd(fd);
}

Display::~Display() {
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

bool Display::flush() {
    // EAGAIN means the socket's buffer is full, so the rest is sent once it is writable; other
    // errors end the attempt.
    while (wl_display_flush(display_) < 0) {
        if (errno != EAGAIN || !await(wl_display_get_fd(display_), POLLOUT, deadline_)) {
            return false;
        }
    }
    return true;
}

// Reads what the socket holds into libwayland's queue, waiting for it until the deadline.
bool Display::readOnce() {
    // Unsent requests go out first, since the compositor cannot answer a sync it has not received.
    // A successful prepare_read must be followed by a read or a cancel, hence the cancel on both
    // early returns.
    if (!flush()) {
        wl_display_cancel_read(display_);
        return false;
    }
    if (!await(wl_display_get_fd(display_), POLLIN, deadline_)) {
        wl_display_cancel_read(display_);
        return false;
    }
    // This only queues the events; their handlers run when roundtrip dispatches.
    return wl_display_read_events(display_) == 0;
}

bool Display::roundtrip(const std::function<bool()>& enough) {
    if (display_ == nullptr) {
        return false;
    }
    bool done = false;
    auto* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &syncListener, &done);
    bool ok = true;
    while (ok && !done) {
        if (wl_display_prepare_read(display_) != 0) {
            ok = wl_display_dispatch_pending(display_) >= 0;
        } else {
            ok = readOnce() && wl_display_dispatch_pending(display_) >= 0;
        }
        if (ok && enough && enough()) {
            done = true;
        }
    }
    wl_callback_destroy(callback);
    return ok && done;
}

} // namespace focusline::wlr
