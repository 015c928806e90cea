/*
 * Works out the front-to-back order in steps that share no state; a caller asks the server and
 * carries results between them. treeChildrenOf reads the root's children, stackPositions ranks
 * them, and stepTowardsRoot takes one parent after another until a client's top-level window is
 * found or lost. screenFrontToBack joins those ranks with the order from listedFrontToBack, which
 * decides where ranks are equal or unknown.
 */
#include "screen_order_x11.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace focusline {

std::vector<std::uint32_t> treeChildrenOf(std::uint32_t count, std::string_view bytes) {
    auto n = std::min<std::size_t>(count, bytes.size() / 4);
    std::vector<std::uint32_t> children(n);
    // An empty vector or view may hand out a null pointer, which memcpy must not get even for zero
    // bytes.
    if (n != 0) {
        std::memcpy(children.data(), bytes.data(), n * 4);
    }
    return children;
}

std::vector<std::uint32_t>
listedFrontToBack(const std::optional<std::vector<std::uint32_t>>& stacking,
                  const std::optional<std::vector<std::uint32_t>>& clients) {
    std::vector<std::uint32_t> listed;
    std::unordered_set<std::uint32_t> seen;
    for (const auto* list : {&stacking, &clients}) {
        if (!*list) {
            continue;
        }
        // Stacking 1, 2, 3 and clients 4, 2, 5 give 3, 2, 1, 5, 4: window 2 keeps its place from
        // the stacking.
        for (auto window = (*list)->rbegin(); window != (*list)->rend(); ++window) {
            if (seen.insert(*window).second) {
                listed.push_back(*window);
            }
        }
    }
    return listed;
}

StackPositions stackPositions(const std::vector<std::uint32_t>& rootChildrenBottomToTop) {
    StackPositions positions;
    positions.reserve(rootChildrenBottomToTop.size());
    for (std::size_t i = 0; i < rootChildrenBottomToTop.size(); ++i) {
        positions[rootChildrenBottomToTop[i]] = i;
    }
    return positions;
}

// For client 30 inside 20 inside top-level 10, parent 20 gives climb, then parent 10 gives found.
// Started from a top-level window, the search would meet the root and answer lost.
TopLevelStep stepTowardsRoot(std::uint32_t parent, std::uint32_t root,
                             const StackPositions& topLevels) {
    using Kind = TopLevelStep::Kind;
    if (topLevels.contains(parent)) {
        return {Kind::found, parent};
    }
    if (parent == 0 || parent == root) {
        return {Kind::lost, 0};
    }
    return {Kind::climb, parent};
}

std::vector<std::uint32_t>
screenFrontToBack(const std::vector<std::uint32_t>& listed,
                  const std::unordered_map<std::uint32_t, std::uint32_t>& topLevelOf,
                  const StackPositions& positions, std::optional<std::uint32_t> active) {
    // Each window's place in the server's stacking, when known.
    std::vector<std::pair<std::optional<std::size_t>, std::uint32_t>> placed;
    placed.reserve(listed.size());
    for (auto window : listed) {
        // Left out here and put first below, so the active window appears once, even when the
        // lists lack it.
        if (active && window == *active) {
            continue;
        }
        std::optional<std::size_t> position;
        if (auto top = topLevelOf.find(window); top != topLevelOf.end()) {
            if (auto at = positions.find(top->second); at != positions.end()) {
                position = at->second;
            }
        }
        placed.emplace_back(position, window);
    }
    // Top first; a stable sort keeps the lists' order among equals.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) {
            return *a.first > *b.first;
        }
        // Positions none, 2, 5, 2 for windows 1 to 4 give the order 3, 2, 4, 1. Two unknown
        // positions compare as equal, as the sort requires.
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<std::uint32_t> order;
    order.reserve(placed.size() + 1);
    if (active) {
        order.push_back(*active);
    }
    for (const auto& [position, window] : placed) {
        order.push_back(window);
    }
    return order;
}

} // namespace focusline
