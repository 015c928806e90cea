#pragma once

// Which process owns a window, as the X server itself knows its local clients: the X-Resource
// extension's client id query.

#include "connection_x11.hpp"

#include <cstdint>
#include <optional>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace focusline::x11 {

// Asks for the X-Resource extension's details now, so that they come with the first round of
// replies instead of in a round of their own when the query is made.
void prefetchClientIds(xcb_connection_t* c);

// The process ids of all the server's clients, as it knows them through X-Resource: one
// request, needing no window, answered once for each client (the server itself among them).
class ClientPids {
public:
    explicit ClientPids(const Connection& connection);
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
