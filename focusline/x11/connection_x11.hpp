#pragma once

// The X11 client side of the Linux desktop: one connection shared by XCB, which makes every
// request, and Xlib, which only decodes COMPOUND_TEXT; replies that free themselves, handed to
// the plain readers of x11_properties.hpp as the bytes that came with them.

#include "x11_properties.hpp"

#include <X11/Xlib.h>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace focusline::x11 {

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

    // COMPOUND_TEXT bytes decoded to UTF-8 by Xlib; nothing when Xlib cannot.
    std::optional<std::string> decodeCompoundText(std::string_view bytes, xcb_atom_t type) const;

private:
    Display* display_ = nullptr;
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

// The process ids of the clients owning a set of windows, as the server knows them through
// X-Resource: one request for all the windows, answered once for each client.
class ClientPids {
public:
    ClientPids(const Connection& connection, const std::vector<xcb_window_t>& windows);
    // Awaits the answer; then pidOf gives a window's client's pid, nothing for a client the
    // server cannot tell about (a remote one, or a window that is gone).
    void await();
    std::optional<std::int64_t> pidOf(xcb_window_t window) const;

private:
    xcb_connection_t* c_;
    std::uint32_t clientBits_;
    std::optional<xcb_res_query_client_ids_cookie_t> cookie_;
    ClientPidMap pids_; // by the clients' resource base
};

} // namespace focusline::x11
