#pragma once

// The X11 client side of focusline: one XCB connection, which makes every request; replies
// that free themselves, handed to the plain readers of properties_x11.hpp as the bytes that
// came with them.

#include "properties_x11.hpp"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

namespace focusline::x11 {

// While one lives, standard error points to /dev/null: XCB writes the reason a server gives
// for refusing a connection ("Authorization required...") to standard error itself.
class StandardErrorSilenced {
public:
    StandardErrorSilenced();
    ~StandardErrorSilenced();
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

private:
    int saved_ = -1;
};

// How long the X server has to take the connection and answer its setup.
inline constexpr std::chrono::milliseconds connectTime{400};

// While one lives, a connection being made (by XCB, or by Xlib through XCB) is held to a
// deadline: XCB's own connect and its wait for the server's setup reply have none. When
// `wait` has passed, and every 20 ms after, a timer's signal interrupts a blocking connect
// and shuts the connection's socket down, so that XCB's wait ends and it reports a failed
// connection. The socket is the descriptor XCB opens next, the lowest free one when this is
// made; nothing else may be opened between the two. The signal's disposition and mask are
// put back when it goes.
class ConnectionDeadline {
public:
    explicit ConnectionDeadline(std::chrono::milliseconds wait);
    ~ConnectionDeadline();
    ConnectionDeadline(const ConnectionDeadline&) = delete;
    ConnectionDeadline& operator=(const ConnectionDeadline&) = delete;

private:
    timer_t timer_{};
    bool armed_ = false;
    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
};

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;
using PropertyReply = Reply<xcb_get_property_reply_t>;

class Connection {
public:
    // Connects to $DISPLAY; an unusable connection when there is none. The connection is
    // never closed: it lasts until the process ends.
    Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool usable() const;
    xcb_connection_t* xcb() const { return xcb_; }
    xcb_window_t root() const { return root_; }
    // The bits of a resource id that tell its client, as the server set them up.
    std::uint32_t clientBits() const { return clientBits_; }

private:
    xcb_connection_t* xcb_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint32_t clientBits_ = 0;
};

// The reply to a request, or nothing when it failed; `gone` is set when it failed because the
// window it was about no longer exists.
template <typename R, typename Cookie, typename Await>
Reply<R> await(xcb_connection_t* c, Cookie cookie, Await reply, bool* gone = nullptr) {
    xcb_generic_error_t* error = nullptr;
    Reply<R> result(reply(c, cookie, &error));
    if (error != nullptr) {
        if (gone != nullptr && error->error_code == XCB_WINDOW) {
            *gone = true;
        }
        std::free(error);
        return nullptr;
    }
    return result;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      std::uint32_t words);
PropertyReply awaitProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                            bool* gone = nullptr);

// The property a reply carries, as the plain value the readers take; no property when there
// is no reply. The value views the reply's bytes, so it lives no longer than the reply.
XProperty propertyOf(const xcb_get_property_reply_t* reply);

} // namespace focusline::x11
