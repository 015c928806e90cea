#include "tree_sway.hpp"

#include "focus.hpp"
#include "lenient_stream_sway.hpp"
#include "text.hpp"

#include <algorithm>
#include <limits>
#include <rapidjson/reader.h>
#include <string_view>
#include <utility>

namespace focusline::sway {
namespace {

using Text = SwayTree::Text;
using Place = SwayTree::Place;

constexpr std::uint32_t none = 0xFFFFFFFF;

// The members of a node that are read (and `class`, of its `window_properties`). The first of
// each name counts, as a lookup by name would find it.
enum class Member : std::uint8_t {
    other,
    id,
    pid,
    name,
    appId,
    shell,
    windowProperties,
    visible,
    focused,
    nodes,
    floatingNodes,
    focus,
    windowClass,
};

Member memberOf(std::string_view key) {
    static constexpr std::pair<std::string_view, Member> members[] = {
        {"id", Member::id},           {"pid", Member::pid},
        {"name", Member::name},       {"app_id", Member::appId},
        {"shell", Member::shell},     {"window_properties", Member::windowProperties},
        {"visible", Member::visible}, {"focused", Member::focused},
        {"nodes", Member::nodes},     {"floating_nodes", Member::floatingNodes},
        {"focus", Member::focus},
    };
    for (const auto& [name, member] : members) {
        if (key == name) {
            return member;
        }
    }
    return Member::other;
}

// What an open JSON container is to the walk; every other container is skipped whole.
enum class Container : std::uint8_t {
    node,       // a node of the tree: the root, or an element of `nodes` or `floating_nodes`
    tiling,     // a node's `nodes`
    floating,   // a node's `floating_nodes`
    focus,      // a node's `focus`
    properties, // a node's `window_properties`
};

// A node whose object is still being read.
struct OpenNode {
    std::int64_t id = 0;
    std::int64_t pid = 0;
    Text title;
    Text appId;
    Text windowClass;
    std::uint32_t children = 0; // where its children start among the waiting children
    std::uint32_t mentions = 0; // where its `focus` entries start among those held
    std::uint16_t seen = 0;     // the members met so far, a bit each
    bool hasId = false;
    bool view = false; // it carries a `pid`, of whatever kind
    bool hasPid = false;
    bool xwayland = false;
    bool visible = false;
    bool focused = false;
    bool floating = false; // an element of its parent's `floating_nodes`
};

// A node that has been read and has views below it (or is one), waiting for its parent to be
// read, which orders its children: its views in walk order, as a chain through Place::next.
struct Child {
    std::int64_t id = 0;
    std::uint32_t head = none;
    std::uint32_t tail = none;
    // The first view in walk order that has the focus, itself or from a focused container.
    std::uint32_t focus = none;
    bool hasId = false;
    bool floating = false;
};

// RapidJSON's reader hands the reply over one event at a time: what matters of each node is
// taken as it comes; a node's views are put in order once the node is read.
class TreeReader {
public:
    explicit TreeReader(const char* base) : base_(base) {}

    bool Null() { return scalar(); }
    bool Bool(bool value);
    bool Int(int value) { return integer(value); }
    bool Uint(unsigned value) { return integer(value); }
    bool Int64(std::int64_t value) { return integer(value); }
    bool Uint64(std::uint64_t value) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar();
        }
        return integer(static_cast<std::int64_t>(value));
    }
    bool Double(double) { return scalar(); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(); }
    bool String(const char* text, rapidjson::SizeType size, bool);
    bool Key(const char* text, rapidjson::SizeType size, bool);
    bool StartObject();
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray();
    bool EndArray(rapidjson::SizeType) { return end(); }

    bool done() const { return done_; }
    std::deque<Place>& places() { return places_; }
    std::uint32_t head() const { return head_; }
    std::uint32_t focus() const { return focus_; }

private:
    bool skipping() const { return skip_ != 0; }
    Container context() const { return contexts_.back(); }
    // The member the value being read belongs to (the member is used up); a node becomes a
    // view when that is its `pid`, whatever the value.
    Member memberOfValue();
    Text textOf(const char* text, rapidjson::SizeType size) const {
        return {static_cast<std::uint32_t>(text - base_), size};
    }

    bool scalar();
    bool integer(std::int64_t value);
    bool enter();
    bool skip() {
        skip_ = 1;
        return true;
    }
    bool openNode(bool floating);
    bool end();
    bool closeNode();
    template <typename Visit>
    void inWalkOrder(const OpenNode& node, Visit visit) const;

    const char* base_;
    std::vector<Container> contexts_;
    std::deque<OpenNode> nodes_;
    std::deque<Child> children_;
    std::deque<std::int64_t> mentions_;
    std::deque<Place> places_;
    std::size_t skip_ = 0;  // how deep inside a skipped container the reader is
    std::size_t depth_ = 0; // how deep in containers, skipped ones too
    Member member_ = Member::other;
    bool started_ = false;
    bool done_ = false;
    std::uint32_t head_ = none;
    std::uint32_t focus_ = none;
};

Member TreeReader::memberOfValue() {
    auto member = std::exchange(member_, Member::other);
    if (member == Member::pid) {
        nodes_.back().view = true;
    }
    return member;
}

bool TreeReader::scalar() {
    if (skipping()) {
        return true;
    }
    if (contexts_.empty()) {
        return false; // the reply is not an object
    }
    if (context() == Container::node) {
        memberOfValue();
    }
    member_ = Member::other;
    return true;
}

bool TreeReader::Bool(bool value) {
    if (skipping() || contexts_.empty() || context() != Container::node) {
        return scalar();
    }
    auto& node = nodes_.back();
    switch (memberOfValue()) {
    case Member::visible:
        node.visible = value;
        break;
    case Member::focused:
        node.focused = value;
        break;
    default:
        break;
    }
    return true;
}

bool TreeReader::integer(std::int64_t value) {
    if (skipping() || contexts_.empty()) {
        return scalar();
    }
    if (context() == Container::focus) {
        if (mentions_.size() >= mentionLimit) {
            return false;
        }
        mentions_.push_back(value);
        return true;
    }
    if (context() != Container::node) {
        return scalar();
    }
    auto& node = nodes_.back();
    switch (memberOfValue()) {
    case Member::id:
        node.id = value;
        node.hasId = true;
        break;
    case Member::pid:
        node.pid = value;
        node.hasPid = true;
        break;
    default:
        break;
    }
    return true;
}

bool TreeReader::String(const char* text, rapidjson::SizeType size, bool) {
    if (skipping() || contexts_.empty()) {
        return scalar();
    }
    auto& node = nodes_.back();
    if (context() == Container::properties) {
        if (std::exchange(member_, Member::other) == Member::windowClass) {
            node.windowClass = textOf(text, size);
        }
        return true;
    }
    if (context() != Container::node) {
        return scalar();
    }
    switch (memberOfValue()) {
    case Member::name:
        node.title = textOf(text, size);
        break;
    case Member::appId:
        node.appId = textOf(text, size);
        break;
    case Member::shell:
        node.xwayland = std::string_view(text, size) == "xwayland";
        break;
    default:
        break;
    }
    return true;
}

bool TreeReader::Key(const char* text, rapidjson::SizeType size, bool) {
    if (skipping()) {
        return true;
    }
    auto& node = nodes_.back();
    std::string_view key(text, size);
    Member member = Member::other;
    if (context() == Container::node) {
        member = memberOf(key);
    } else if (key == "class") {
        member = Member::windowClass;
    }
    const auto bit = static_cast<std::uint16_t>(1u << static_cast<unsigned>(member));
    if (member != Member::other && (node.seen & bit) == 0) {
        node.seen = static_cast<std::uint16_t>(node.seen | bit);
        member_ = member;
    } else {
        member_ = Member::other;
    }
    return true;
}

// Depth is counted for every container, so that nesting costs the parser's own stack no more
// than the limit allows.
bool TreeReader::enter() {
    return ++depth_ <= depthLimit;
}

bool TreeReader::StartObject() {
    if (!enter()) {
        return false;
    }
    if (skipping()) {
        ++skip_;
        return true;
    }
    if (contexts_.empty()) {
        if (started_) {
            return false;
        }
        started_ = true;
        return openNode(false);
    }
    switch (context()) {
    case Container::node:
        if (memberOfValue() == Member::windowProperties) {
            contexts_.push_back(Container::properties);
            return true;
        }
        return skip();
    case Container::tiling:
        return openNode(false);
    case Container::floating:
        return openNode(true);
    case Container::focus:
    case Container::properties:
        member_ = Member::other;
        return skip();
    }
    return skip();
}

bool TreeReader::StartArray() {
    if (!enter()) {
        return false;
    }
    if (skipping()) {
        ++skip_;
        return true;
    }
    if (contexts_.empty()) {
        return false; // the reply is not an object
    }
    if (context() != Container::node) {
        member_ = Member::other;
        return skip();
    }
    switch (memberOfValue()) {
    case Member::nodes:
        contexts_.push_back(Container::tiling);
        return true;
    case Member::floatingNodes:
        contexts_.push_back(Container::floating);
        return true;
    case Member::focus:
        contexts_.push_back(Container::focus);
        return true;
    default:
        return skip();
    }
}

bool TreeReader::openNode(bool floating) {
    OpenNode node;
    node.children = static_cast<std::uint32_t>(children_.size());
    node.mentions = static_cast<std::uint32_t>(mentions_.size());
    node.floating = floating;
    nodes_.push_back(node);
    contexts_.push_back(Container::node);
    member_ = Member::other;
    return true;
}

bool TreeReader::end() {
    --depth_;
    if (skipping()) {
        --skip_;
        return true;
    }
    auto closing = context();
    contexts_.pop_back();
    member_ = Member::other;
    return closing != Container::node || closeNode();
}

// Visits the node's waiting children in walk order: the ones its `focus` entries name, in
// that order and one child per entry, then the rest, tiling then floating, each in document
// order. Children are found by id in a sorted list, so a node with a great many children
// costs n log n, not n squared; children sharing an id (sway gives none) are taken in document
// order, one per entry, with a count per id, so a reply repeating one id a million times costs
// no more than one naming a million children.
template <typename Visit>
void TreeReader::inWalkOrder(const OpenNode& node, Visit visit) const {
    const std::size_t first = node.children;
    const std::size_t count = children_.size() - first;
    if (count == 0) {
        return;
    }
    std::vector<std::uint32_t> inDocument;
    inDocument.reserve(count);
    for (bool floating : {false, true}) {
        for (std::size_t i = first; i < children_.size(); ++i) {
            if (children_[i].floating == floating) {
                inDocument.push_back(static_cast<std::uint32_t>(i));
            }
        }
    }
    if (mentions_.size() == node.mentions) {
        for (auto child : inDocument) {
            visit(child);
        }
        return;
    }
    // Each child's id with its place in document order, sorted.
    using Entry = std::pair<std::int64_t, std::uint32_t>;
    std::vector<Entry> byId;
    for (std::uint32_t place = 0; place < count; ++place) {
        const auto& child = children_[inDocument[place]];
        if (child.hasId) {
            byId.emplace_back(child.id, place);
        }
    }
    std::sort(byId.begin(), byId.end());
    // How many children of the run of equal ids starting at each place have been taken.
    std::vector<std::uint32_t> takenFrom(byId.size(), 0);
    std::vector<bool> taken(count, false);
    for (std::size_t m = node.mentions; m < mentions_.size(); ++m) {
        auto [from, to] =
            std::equal_range(byId.begin(), byId.end(), Entry{mentions_[m], 0},
                             [](const Entry& a, const Entry& b) { return a.first < b.first; });
        if (from == to) {
            continue;
        }
        auto& used = takenFrom[static_cast<std::size_t>(from - byId.begin())];
        if (static_cast<std::ptrdiff_t>(used) < to - from) {
            auto place = (from + static_cast<std::ptrdiff_t>(used))->second;
            ++used;
            taken[place] = true;
            visit(inDocument[place]);
        }
    }
    for (std::uint32_t place = 0; place < count; ++place) {
        if (!taken[place]) {
            visit(inDocument[place]);
        }
    }
}

bool TreeReader::closeNode() {
    const OpenNode node = nodes_.back();
    nodes_.pop_back();
    if (!node.view && children_.size() == node.children && !nodes_.empty()) {
        // No view in or below it: nothing of it is kept.
        if (mentions_.size() != node.mentions) {
            mentions_.resize(node.mentions);
        }
        return true;
    }
    std::uint32_t head = none;
    std::uint32_t tail = none;
    std::uint32_t focus = none;
    if (node.view) {
        if (places_.size() >= viewLimit) {
            return false;
        }
        Place place;
        place.pid = node.pid;
        place.hasPid = node.hasPid;
        place.title = node.title;
        place.name = node.xwayland ? node.windowClass : node.appId;
        place.visible = node.visible;
        place.focused = node.focused;
        place.next = none;
        head = tail = static_cast<std::uint32_t>(places_.size());
        places_.push_back(place);
        if (node.focused) {
            focus = head;
        }
    }
    inWalkOrder(node, [&](std::uint32_t index) {
        const auto& child = children_[index];
        if (head == none) {
            head = child.head;
        } else {
            places_[tail].next = child.head;
        }
        tail = child.tail;
        if (focus == none) {
            focus = child.focus;
        }
    });
    // A focused container (sway's "focus parent") hands the focus to the view it focused last
    // inside it, which stays activated: the first view of its subtree in walk order.
    if (!node.view && node.focused) {
        focus = head;
    }
    if (children_.size() != node.children) {
        children_.resize(node.children);
    }
    if (mentions_.size() != node.mentions) {
        mentions_.resize(node.mentions);
    }
    if (nodes_.empty()) {
        head_ = head;
        focus_ = focus;
        done_ = true;
    } else if (head != none) {
        children_.push_back({node.id, head, tail, focus, node.hasId, node.floating});
    }
    return true;
}

} // namespace

SwayTree::SwayTree(std::string payload, std::deque<Place> places, std::vector<std::uint32_t> order)
    : payload_(std::move(payload)), places_(std::move(places)), order_(std::move(order)) {}

std::optional<SwayTree> SwayTree::read(std::string payload) {
    TreeReader reader(payload.data());
    LenientStream stream(payload.data(), payload.data() + payload.size());
    rapidjson::Reader parser;
    // In place, so no text is copied; iterative, so deep nesting cannot exhaust the stack.
    parser.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(stream, reader);
    if (parser.HasParseError() || !reader.done()) {
        return std::nullopt;
    }
    auto& places = reader.places();
    std::vector<std::uint32_t> order;
    order.reserve(places.size());
    for (auto at = reader.head(); at != none; at = places[at].next) {
        order.push_back(at);
    }
    if (reader.focus() != none) {
        places[reader.focus()].focused = true;
        auto front = std::find(order.begin(), order.end(), reader.focus());
        std::rotate(order.begin(), front, front + 1);
    }
    return SwayTree(std::move(payload), std::move(places), std::move(order));
}

std::optional<std::string> SwayTree::text(Text text) const {
    if (text.at == Text::absent) {
        return std::nullopt;
    }
    auto bytes = std::string_view(payload_).substr(text.at, text.size);
    if (bytes.size() > textLimit) {
        // Cut before the character the limit falls in, not inside it.
        std::size_t cut = textLimit;
        for (int back = 0; back < 3 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80;
             ++back) {
            --cut;
        }
        bytes = bytes.substr(0, cut);
    }
    return fromUtf8(bytes);
}

std::optional<std::int64_t> SwayTree::pid(std::size_t index) const {
    const auto& view = place(index);
    return view.hasPid ? std::optional<std::int64_t>(view.pid) : std::nullopt;
}

std::optional<std::string> SwayTree::name(std::size_t index) const {
    return text(place(index).name);
}

std::optional<std::string> SwayTree::title(std::size_t index) const {
    return text(place(index).title);
}

bool SwayTree::titled(std::size_t index) const {
    const auto& title = place(index).title;
    return title.at != Text::absent && title.size != 0;
}

SwayView SwayTree::operator[](std::size_t index) const {
    return {pid(index), name(index), title(index), visible(index), focused(index)};
}

bool SwayTree::sameProcess(std::size_t a, std::size_t b) const {
    if (a == b) {
        return true;
    }
    const auto& first = place(a);
    const auto& second = place(b);
    return first.hasPid && second.hasPid && first.pid == second.pid;
}

std::optional<std::int32_t> processOf(std::optional<std::int64_t> pid) {
    return pid ? exactInt32(focusline::Value(*pid)) : std::nullopt;
}

std::optional<std::int32_t> processOf(const SwayView& view) {
    return processOf(view.pid);
}

std::vector<WindowElement> windowListOf(const SwayTree& tree, std::int32_t process) {
    std::vector<WindowElement> list;
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (!tree.sameProcess(0, i) || !tree.visible(i) || !tree.titled(i)) {
            continue;
        }
        WindowRecord record{{std::string(ownerPidKey), focusline::Value(std::int64_t{process})},
                            {std::string(layerKey), focusline::Value(std::int64_t{0})},
                            {std::string(windowNameKey), focusline::Value(*tree.title(i))}};
        if (qualifies(process, record)) {
            list.emplace_back(std::move(record));
            break;
        }
    }
    return list;
}

} // namespace focusline::sway
