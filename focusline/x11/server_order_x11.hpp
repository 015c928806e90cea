#pragma once

// Where the X server stacks each managed window: the root's children (the top-level windows,
// bottom to top), and for each listed client the top-level window (its window manager's frame)
// that holds it, found by asking the server for the client's parent, and that one's parent
// where window managers nest clients deeper. Every request of a round is sent before any reply
// is awaited.

#include "connection_x11.hpp"
#include "screen_order_x11.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>
#include <xcb/xcb.h>

namespace focusline::x11 {

class ServerOrder {
public:
    // Asks for the root's children.
    explicit ServerOrder(const Connection& connection);

    // Awaits the root's children, then asks for the parent of every client that is not a
    // top-level window itself.
    void askTopLevels(const std::vector<xcb_window_t>& clients);
    // Awaits the parents, climbing a level a round where a parent is not top-level yet.
    void awaitTopLevels();

    // The clients and the active window front to back (screenFrontToBack).
    std::vector<xcb_window_t> frontToBack(const std::vector<xcb_window_t>& listed,
                                          std::optional<xcb_window_t> active) const;

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    std::optional<xcb_query_tree_cookie_t> rootCookie_;
    StackPositions positions_;
    std::unordered_map<std::uint32_t, std::uint32_t> topLevelOf_;
    // The clients whose top-level window is still looked for: the window asked about next.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> searching_;
};

} // namespace focusline::x11
