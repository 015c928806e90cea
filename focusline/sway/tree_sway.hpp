#pragma once

// What sway's tree (the GET_TREE reply) says about its views: which one has the focus, which
// are on screen, and the order in which they were last focused. Plain text in, plain values
// out, so the rules hold whatever fetched the reply.

#include "window_record.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace focusline::sway {

// One view (a node carrying a `pid`), each fact absent when the node lacks it or holds a value
// of another kind. Text is well-formed UTF-8: every ill-formed sequence sway passed on from a
// client, and every escape that is not one, replaced by U+FFFD.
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

// The most a reply may hold, far beyond any real desktop's tree (a few hundred views, nested
// a few dozen levels), so that what a peer sends costs memory in proportion to it and never
// more than a few tens of MiB. A reply beyond them is refused as a malformed one.
inline constexpr std::size_t viewLimit = std::size_t{1} << 18;    // views in the tree
inline constexpr std::size_t depthLimit = std::size_t{1} << 18;   // JSON objects and arrays nested
inline constexpr std::size_t mentionLimit = std::size_t{1} << 19; // `focus` entries held at once

// The most of a title or an app_id that is read, in bytes: what the X11 backend reads of a
// title, far more than the characters of it that are ever written, so a reply of one huge
// title costs that title once, in the reply, and no more. A longer text is cut before a
// character.
inline constexpr std::size_t textLimit = std::size_t{1} << 20;

// The views of the tree front to back: the focused view first, then the others in the order
// of the `focus` arrays (most recently focused first), depth first; children a `focus` array
// leaves out (the scratchpad's output is one) follow the ones it lists, tiling then floating,
// in document order. A focused container hands the focus to the first view of its subtree in
// that order; a focused node without views (an empty workspace) leaves no view focused.
//
// The reply is read as it streams through the parser, once, keeping of each view only where
// its texts lie in the payload (which is parsed in place and kept) and of the other nodes
// only what orders the views below them; a node without views below it costs nothing once it
// is read. A string that is not valid JSON text costs only itself: a raw control character
// is read as the character, a bad escape as U+FFFD.
class SwayTree {
public:
    // Nothing when `payload` is not a JSON object, or is beyond the limits above.
    static std::optional<SwayTree> read(std::string payload);

    std::size_t size() const { return order_.size(); }
    // The view at `index` (front to back), its texts made well-formed.
    SwayView operator[](std::size_t index) const;
    // Each fact of the view at `index` on its own, a text made well-formed only when asked for.
    std::optional<std::int64_t> pid(std::size_t index) const;
    std::optional<std::string> name(std::size_t index) const;
    std::optional<std::string> title(std::size_t index) const;
    bool titled(std::size_t index) const; // its title is text, and not empty
    bool visible(std::size_t index) const { return place(index).visible; }
    bool focused(std::size_t index) const { return place(index).focused; }
    // Whether two views belong to one process: they carry the same pid. A view whose pid is
    // not a number belongs with no other.
    bool sameProcess(std::size_t a, std::size_t b) const;

    // Where a text lies in the payload; `at` is `absent` when there is none.
    struct Text {
        static constexpr std::uint32_t absent = 0xFFFFFFFF;
        std::uint32_t at = absent;
        std::uint32_t size = 0;
    };
    struct Place {
        std::int64_t pid = 0;
        Text title;
        Text name;
        std::uint32_t next = 0; // the next view in walk order, while the tree is read
        bool hasPid = false;
        bool visible = false;
        bool focused = false;
    };

private:
    SwayTree(std::string payload, std::deque<Place> places, std::vector<std::uint32_t> order);
    const Place& place(std::size_t index) const { return places_[order_[index]]; }
    std::optional<std::string> text(Text text) const;

    std::string payload_;
    std::deque<Place> places_;
    std::vector<std::uint32_t> order_; // front to back, as indices into places_
};

// The process id of a view, when its `pid` is one.
std::optional<std::int32_t> processOf(std::optional<std::int64_t> pid);
std::optional<std::int32_t> processOf(const SwayView& view);

// The window list for the process of the front view: the first visible view of that process
// (sameProcess) that gives a title as the core's window scan takes one, on layer 0, owned by
// `process` (the process id the application reports), with its title; empty when no view
// gives one. Nothing else is listed: a view of another process or without a title cannot give
// the title, and no view behind the one that does can change it.
std::vector<WindowElement> windowListOf(const SwayTree& tree, std::int32_t process);

} // namespace focusline::sway
