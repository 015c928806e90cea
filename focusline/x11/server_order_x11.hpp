#pragma once

// Where the X server stacks some of the managed windows: the root's children (the top-level
// windows, bottom to top), and for each window asked about the top-level window (its window
// manager's frame) that holds it, found by asking the server for the window's parent, and that
// one's parent where window managers nest clients deeper. Asked only about windows whose order
// matters; every request of a round is sent before any reply is awaited.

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
    explicit ServerOrder(const Connection& connection);

    // Asks for the root's children and for the parent of each of `windows`, in one round.
    void ask(const std::vector<xcb_window_t>& windows);
    // Awaits them, climbing a level a round where a parent is not top-level yet.
    void await();

    // `windows` front to back as the server stacks them (screenFrontToBack).
    std::vector<xcb_window_t> frontToBack(const std::vector<xcb_window_t>& windows) const;

private:
    // A window whose top-level window is still looked for, and the window asked about.
    struct Search {
        xcb_window_t window;
        xcb_window_t asked;
        xcb_query_tree_cookie_t cookie;
    };
    void climb(std::vector<Search> searches);

    xcb_connection_t* c_;
    xcb_window_t root_;
    std::optional<xcb_query_tree_cookie_t> rootCookie_;
    std::vector<Search> searching_;
    StackPositions positions_;
    std::unordered_map<std::uint32_t, std::uint32_t> topLevelOf_;
};

} // namespace focusline::x11
