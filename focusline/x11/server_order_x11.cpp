#include "server_order_x11.hpp"

#include <string_view>

namespace focusline::x11 {
namespace {

// Levels of windows between a client and its top-level window that are climbed: window
// managers put one (a frame) or two (a frame and a container) there.
constexpr int mostLevels = 4;

} // namespace

ServerOrder::ServerOrder(const Connection& connection)
    : c_(connection.xcb()), root_(connection.root()) {}

void ServerOrder::ask(const std::vector<xcb_window_t>& windows) {
    rootCookie_ = xcb_query_tree(c_, root_);
    searching_.reserve(windows.size());
    for (auto window : windows) {
        searching_.push_back({window, window, xcb_query_tree(c_, window)});
    }
}

void ServerOrder::await() {
    if (!rootCookie_) {
        return;
    }
    auto reply = x11::await<xcb_query_tree_reply_t>(c_, *rootCookie_, xcb_query_tree_reply);
    rootCookie_.reset();
    if (reply) {
        positions_ = stackPositions(treeChildrenOf(
            reply->children_len, std::string_view(reinterpret_cast<const char*>(reply.get() + 1),
                                                  std::size_t{reply->length} * 4)));
    }
    // A window that is a top-level window itself (where no window manager reparents) needs
    // no parent: its answer is dropped unread.
    std::vector<Search> searches;
    searches.reserve(searching_.size());
    for (const auto& search : searching_) {
        if (positions_.contains(search.window)) {
            topLevelOf_[search.window] = search.window;
            xcb_discard_reply(c_, search.cookie.sequence);
        } else {
            searches.push_back(search);
        }
    }
    searching_.clear();
    climb(std::move(searches));
}

void ServerOrder::climb(std::vector<Search> searches) {
    for (int level = 0; level < mostLevels && !searches.empty(); ++level) {
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (const auto& search : searches) {
            auto reply =
                x11::await<xcb_query_tree_reply_t>(c_, search.cookie, xcb_query_tree_reply);
            if (!reply) {
                continue; // gone, or no window at all
            }
            auto step = stepTowardsRoot(reply->parent, root_, positions_);
            if (step.kind == TopLevelStep::Kind::found) {
                topLevelOf_[search.window] = step.window;
            } else if (step.kind == TopLevelStep::Kind::climb) {
                next.emplace_back(search.window, step.window);
            }
        }
        searches.clear();
        if (level + 1 == mostLevels) {
            break;
        }
        for (const auto& [window, asked] : next) {
            searches.push_back({window, asked, xcb_query_tree(c_, asked)});
        }
    }
}

std::vector<xcb_window_t> ServerOrder::frontToBack(const std::vector<xcb_window_t>& windows) const {
    return screenFrontToBack(windows, topLevelOf_, positions_, std::nullopt);
}

} // namespace focusline::x11
