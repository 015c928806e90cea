#include "connection_x11.hpp"

#include <csignal>
#include <fcntl.h>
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

} // namespace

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
