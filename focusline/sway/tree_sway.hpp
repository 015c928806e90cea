#pragma once

// What sway's tree (the GET_TREE reply) says about its views: which one has the focus, which
// are on screen, and the order in which they were last focused. Plain text in, plain values
// out, so the rules hold whatever fetched the reply.

#include "window_record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace focusline::sway {

// One view (a node carrying a `pid`), each fact absent when the node lacks it or holds a value
// of another kind. Text is well-formed UTF-8, every ill-formed sequence sway passed on from a
// client replaced.
struct SwayView {
    std::optional<std::int64_t> pid;
    // `app_id`, or for an XWayland view (`shell` "xwayland") `window_properties.class`.
    std::optional<std::string> name;
    std::optional<std::string> title; // `name`
    bool visible = false;             // on a workspace that is shown, not in the scratchpad
    // `focused`; or, when the focus is on a container, whether this is the view sway focused
    // last inside it
    bool focused = false;

    bool operator==(const SwayView&) const = default;
};

// The views of the tree front to back: the focused view first, then the others in the order
// of the `focus` arrays (most recently focused first), depth first; children a `focus` array
// leaves out (the scratchpad's output is one) follow the ones it lists, in document order. A
// focused container hands the focus to the first view of its subtree in that order; a focused
// node without views (an empty workspace) leaves no view focused.
// Nothing when `payload` is not a JSON object. The payload is parsed in place and left
// altered.
std::optional<std::vector<SwayView>> viewsOf(std::string& payload);

// The process id of a view, when its `pid` is one.
std::optional<std::int32_t> processOf(const SwayView& view);

// The window list: the visible views in the order given, each on layer 0 (fullscreen ones
// too), with its owner's process id and its title where the view has them.
std::vector<WindowElement> windowListOf(const std::vector<SwayView>& views);

} // namespace focusline::sway
