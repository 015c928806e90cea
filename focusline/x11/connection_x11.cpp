#include "connection_x11.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <csetjmp>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace focusline::x11 {
namespace {

// The display is never closed: closing makes requests, and on a connection that has failed (or
// fails meanwhile) Xlib writes its complaints to standard error. The process ends right after
// its line is written, and the system closes the socket then. Held here, the display stays
// reachable to the end.
Display* keptDisplay = nullptr;

// Where the I/O error handler goes while XOpenDisplay is at work; see openDisplay.
std::jmp_buf* opening = nullptr;

// Xlib's default handlers print, and its I/O error path ends the process; this program writes
// its line whatever happens to the connection, and nothing else.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}
int ignoreIoError(Display* display) {
    if (opening != nullptr) {
        keptDisplay = display;
        std::longjmp(*opening, 1);
    }
    return 0;
}
void stayAlive(Display*, void*) {}

// The display, or none. A connection that fails while XOpenDisplay still makes its own
// requests takes Xlib down the path that ends the process, before the handler that could
// prevent it can be set on the display; so the I/O error handler leaves XOpenDisplay instead,
// abandoning the display. Only Xlib's own frames lie between here and the handler.
Display* openDisplay() {
    static std::jmp_buf failed;
    if (setjmp(failed) != 0) {
        opening = nullptr;
        return nullptr;
    }
    opening = &failed;
    Display* display = XOpenDisplay(nullptr);
    opening = nullptr;
    if (display != nullptr) {
        XSetIOErrorExitHandler(display, stayAlive, nullptr);
        keptDisplay = display;
    }
    return display;
}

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

Connection::Connection() {
    holdStandardDescriptors();
    blockBrokenPipeSignal();
    XSetErrorHandler(ignoreError);
    XSetIOErrorHandler(ignoreIoError);
    display_ = openDisplay();
    if (display_ == nullptr) {
        return;
    }
    XSetEventQueueOwner(display_, XCBOwnsEventQueue);
    // The setup is gone once the connection fails, which it may have done already.
    auto* c = XGetXCBConnection(display_);
    const auto* setup = xcb_get_setup(c);
    if (setup == nullptr) {
        return;
    }
    auto screens = xcb_setup_roots_iterator(setup);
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

std::optional<std::string> Connection::decodeCompoundText(std::string_view bytes,
                                                          xcb_atom_t type) const {
    if (!usable()) {
        return std::nullopt;
    }
    std::string copy(bytes);
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()), type, 8, copy.size()};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) < 0 || list == nullptr) {
        return std::nullopt;
    }
    // A NUL in the text separates list elements; a title is their concatenation.
    std::string decoded;
    for (int i = 0; i < count; ++i) {
        decoded += list[i];
    }
    XFreeStringList(list);
    return decoded;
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
                             std::size_t{reply->length} * 4)};
}

} // namespace focusline::x11
