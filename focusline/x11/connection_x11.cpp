#include "connection_x11.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace focusline::x11 {
namespace {

// The connection is never closed: the process ends right after its line is written, and the
// system closes the socket then. Held here, it stays reachable to the end (for the leak checker
// of the sanitizer build too).
xcb_connection_t* keptConnection = nullptr;

// A process started with a standard descriptor closed would give that number to the X socket,
// the lowest free one, and the line meant for standard output would go to the server (which,
// reading it as the start of a request, stalls the connection). /dev/null takes each such
// place first.
void holdStandardDescriptors() {
    for (;;) {
        int fd = ::open("/dev/null", O_RDWR);
        if (fd < 0) {
            return;
        }
        if (fd > STDERR_FILENO) {
            ::close(fd);
            return;
        }
    }
}

// A server that hangs up turns the next request into a write on a closed socket, and the
// SIGPIPE of that write would end the process before its line is written. With the signal
// blocked (its disposition stays as it is) the write fails with EPIPE instead, which the
// client libraries report as a failed connection; the pending signal dies with the process.
void blockBrokenPipeSignal() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
}

// The socket a connection deadline shuts down; -1 when none is held to one.
volatile std::sig_atomic_t guardedSocket = -1;

extern "C" void onConnectionDeadline(int) {
    const int saved = errno;
    const int socket = guardedSocket;
    if (socket >= 0) {
        ::shutdown(socket, SHUT_RDWR);
    }
    errno = saved;
}

// A real-time signal, which nothing else in the program uses.
int connectionSignal() {
    return SIGRTMIN;
}

sigset_t connectionSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, connectionSignal());
    return set;
}

timespec timespecOf(std::chrono::nanoseconds span) {
    timespec value{};
    value.tv_sec = static_cast<time_t>(span.count() / 1000000000);
    value.tv_nsec = static_cast<long>(span.count() % 1000000000);
    return value;
}

} // namespace

ConnectionDeadline::ConnectionDeadline(std::chrono::milliseconds wait) {
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (next < 0) {
        return;
    }
    ::close(next);
    // Without SA_RESTART, so that a connect blocked on a listener that takes no more
    // connections returns.
    struct sigaction action {};
    action.sa_handler = onConnectionDeadline;
    sigemptyset(&action.sa_mask);
    if (::sigaction(connectionSignal(), &action, &previousAction_) != 0) {
        return;
    }
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = connectionSignal();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
        ::sigaction(connectionSignal(), &previousAction_, nullptr);
        return;
    }
    guardedSocket = next;
    itimerspec times{};
    times.it_value = timespecOf(wait);
    times.it_interval = timespecOf(std::chrono::milliseconds(20));
    ::timer_settime(timer_, 0, &times, nullptr);
    auto signal = connectionSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &signal, &previousMask_);
    armed_ = true;
}

ConnectionDeadline::~ConnectionDeadline() {
    if (!armed_) {
        return;
    }
    guardedSocket = -1;
    auto signal = connectionSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &signal, nullptr);
    ::timer_delete(timer_);
    // A signal the timer sent before it went may still be pending: it is taken here, before
    // the disposition it would meet is put back.
    const timespec now{};
    while (::sigtimedwait(&signal, nullptr, &now) > 0) {
    }
    ::sigaction(connectionSignal(), &previousAction_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

StandardErrorSilenced::StandardErrorSilenced() {
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        return;
    }
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) {
        ::dup2(null, STDERR_FILENO);
    }
    ::close(null);
}

StandardErrorSilenced::~StandardErrorSilenced() {
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
}

// XCB alone: it never ends the process, whatever the server does (a refused connection, an
// answer cut short); a failure is a state it reports. It prints only while connecting.
Connection::Connection() {
    holdStandardDescriptors();
    blockBrokenPipeSignal();
    int screen = 0;
    xcb_connection_t* c = nullptr;
    {
        StandardErrorSilenced quiet;
        ConnectionDeadline deadline(connectTime); // last: the socket is the next descriptor
        c = xcb_connect(nullptr, &screen);
    }
    keptConnection = c;
    if (xcb_connection_has_error(c) != 0) {
        return;
    }
    const auto* setup = xcb_get_setup(c);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen && screens.rem != 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return;
    }
    xcb_ = c;
    root_ = screens.data->root;
    clientBits_ = ~setup->resource_id_mask;
}

bool Connection::usable() const {
    return xcb_ != nullptr && xcb_connection_has_error(xcb_) == 0;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      std::uint32_t words) {
    return xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
}

PropertyReply awaitProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie, bool* gone) {
    return await<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply, gone);
}

XProperty propertyOf(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr) {
        return {};
    }
    return {reply->type, reply->format, reply->value_len,
            std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                             std::size_t{reply->length} * 4),
            reply->bytes_after};
}

} // namespace focusline::x11
