#include "server_order_x11.hpp"

#include <string_view>

namespace focusline::x11 {
namespace {

// Levels of windows between a client and its top-level window that are climbed: window
// managers put one (a frame) or two (a frame and a container) there.
constexpr int mostLevels = 4;

} // namespace

ServerOrder::ServerOrder(const Connection& connection)
    : c_(connection.xcb()), root_(connection.root()), rootCookie_(xcb_query_tree(c_, root_)) {}

void ServerOrder::askTopLevels(const std::vector<xcb_window_t>& clients) {
    if (rootCookie_) {
        auto reply = await<xcb_query_tree_reply_t>(c_, *rootCookie_, xcb_query_tree_reply);
        rootCookie_.reset();
        if (reply) {
            positions_ = stackPositions(
                treeChildrenOf(reply->children_len,
                               std::string_view(reinterpret_cast<const char*>(reply.get() + 1),
                                                std::size_t{reply->length} * 4)));
        }
    }
    for (auto client : clients) {
        if (positions_.contains(client)) {
            topLevelOf_[client] = client;
        } else {
            searching_.emplace_back(client, client);
        }
    }
}

void ServerOrder::awaitTopLevels() {
    for (int level = 0; level < mostLevels && !searching_.empty(); ++level) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        cookies.reserve(searching_.size());
        for (const auto& [client, asked] : searching_) {
            cookies.push_back(xcb_query_tree(c_, asked));
        }
        std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            auto reply = await<xcb_query_tree_reply_t>(c_, cookies[i], xcb_query_tree_reply);
            if (!reply) {
                continue; // gone, or no window at all
            }
            auto step = stepTowardsRoot(reply->parent, root_, positions_);
            if (step.kind == TopLevelStep::Kind::found) {
                topLevelOf_[searching_[i].first] = step.window;
            } else if (step.kind == TopLevelStep::Kind::climb) {
                next.emplace_back(searching_[i].first, step.window);
            }
        }
        searching_ = std::move(next);
    }
}

std::vector<xcb_window_t> ServerOrder::frontToBack(const std::vector<xcb_window_t>& listed,
                                                   std::optional<xcb_window_t> active) const {
    return screenFrontToBack(listed, topLevelOf_, positions_, active);
}

} // namespace focusline::x11
