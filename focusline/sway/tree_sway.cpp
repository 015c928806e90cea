#include "tree_sway.hpp"

#include "ipc_sway.hpp"
#include "text.hpp"

#include <algorithm>
#include <cstring>
#include <rapidjson/document.h>
#include <string_view>
#include <utility>

namespace focusline::sway {
namespace {

using JsonValue = rapidjson::Value;

// The members of a node the walk reads, found in one pass over its members: a node of sway's
// tree has some forty, and each looked up by name would be a pass of its own.
struct Node {
    const JsonValue* id = nullptr;
    const JsonValue* pid = nullptr;
    const JsonValue* name = nullptr;
    const JsonValue* appId = nullptr;
    const JsonValue* shell = nullptr;
    const JsonValue* windowProperties = nullptr;
    const JsonValue* visible = nullptr;
    const JsonValue* focused = nullptr;
    const JsonValue* nodes = nullptr;
    const JsonValue* floatingNodes = nullptr;
    const JsonValue* focus = nullptr;
};

// The first of each name counts, as a lookup by name would find it.
Node nodeOf(const JsonValue& object) {
    Node node;
    const std::pair<std::string_view, const JsonValue * Node::*> wanted[] = {
        {"id", &Node::id},           {"pid", &Node::pid},
        {"name", &Node::name},       {"app_id", &Node::appId},
        {"shell", &Node::shell},     {"window_properties", &Node::windowProperties},
        {"visible", &Node::visible}, {"focused", &Node::focused},
        {"nodes", &Node::nodes},     {"floating_nodes", &Node::floatingNodes},
        {"focus", &Node::focus},
    };
    for (const auto& entry : object.GetObject()) {
        std::string_view key(entry.name.GetString(), entry.name.GetStringLength());
        for (const auto& [name, field] : wanted) {
            if (key == name) {
                if (node.*field == nullptr) {
                    node.*field = &entry.value;
                }
                break;
            }
        }
    }
    return node;
}

const JsonValue* member(const JsonValue& object, std::string_view name) {
    auto found = object.FindMember(JsonValue(
        rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size()))));
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::optional<std::string_view> textOf(const JsonValue* value) {
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return std::string_view(value->GetString(), value->GetStringLength());
}

std::optional<std::string> utf8Of(const JsonValue* value) {
    auto text = textOf(value);
    if (!text) {
        return std::nullopt;
    }
    return fromUtf8(*text);
}

bool flagOf(const JsonValue* value) {
    return value != nullptr && value->IsBool() && value->GetBool();
}

SwayView viewOf(const Node& node) {
    SwayView view;
    if (node.pid->IsInt64()) {
        view.pid = node.pid->GetInt64();
    }
    if (textOf(node.shell) == "xwayland") {
        if (node.windowProperties != nullptr && node.windowProperties->IsObject()) {
            view.name = utf8Of(member(*node.windowProperties, "class"));
        }
    } else {
        view.name = utf8Of(node.appId);
    }
    view.title = utf8Of(node.name);
    view.visible = flagOf(node.visible);
    view.focused = flagOf(node.focused);
    return view;
}

struct Child {
    std::optional<std::int64_t> id;
    Node node;
    bool taken = false;
};

// The node's children, tiling then floating, in the order they are walked: the ones its
// `focus` array names, in that order, then the rest. Children are looked up by id in a sorted
// list, so a node with a great many children costs n log n, not n squared.
std::vector<Node> childrenInFocusOrder(const Node& node) {
    std::vector<Child> children;
    for (const auto* nodes : {node.nodes, node.floatingNodes}) {
        if (nodes == nullptr || !nodes->IsArray()) {
            continue;
        }
        for (const auto& child : nodes->GetArray()) {
            if (!child.IsObject()) {
                continue;
            }
            auto described = nodeOf(child);
            const auto* id = described.id;
            children.push_back({id != nullptr && id->IsInt64()
                                    ? std::optional<std::int64_t>(id->GetInt64())
                                    : std::nullopt,
                                described});
        }
    }
    // Each child's id with its place, sorted: children sharing an id (sway gives none) keep
    // their document order among themselves.
    using Entry = std::pair<std::optional<std::int64_t>, std::size_t>;
    std::vector<Entry> byId;
    byId.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
        byId.emplace_back(children[i].id, i);
    }
    std::sort(byId.begin(), byId.end());
    // How many children of the run of equal ids starting at each place have been taken: one
    // per mention, so a reply repeating one id a million times costs no more than one naming
    // a million children.
    std::vector<std::size_t> takenFrom(byId.size() + 1, 0);

    std::vector<Node> ordered;
    ordered.reserve(children.size());
    if (node.focus != nullptr && node.focus->IsArray()) {
        for (const auto& entry : node.focus->GetArray()) {
            if (!entry.IsInt64()) {
                continue;
            }
            auto [first, last] =
                std::equal_range(byId.begin(), byId.end(), Entry{entry.GetInt64(), 0},
                                 [](const Entry& a, const Entry& b) { return a.first < b.first; });
            auto& used = takenFrom[static_cast<std::size_t>(first - byId.begin())];
            if (static_cast<std::ptrdiff_t>(used) < last - first) {
                auto& child = children[(first + static_cast<std::ptrdiff_t>(used))->second];
                ++used;
                child.taken = true;
                ordered.push_back(child.node);
            }
        }
    }
    for (const auto& child : children) {
        if (!child.taken) {
            ordered.push_back(child.node);
        }
    }
    return ordered;
}

} // namespace

std::optional<std::vector<SwayView>> viewsOf(std::string& payload) {
    // A NUL would end the in-place parse early and hide what follows it; JSON text has none.
    if (payload.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // RapidJSON's SSE2 string scan reads whole aligned 16-byte blocks, the last of which may
    // reach past the text's end: the buffer must be that much larger (the IPC reader leaves
    // the room, so this moves nothing).
    payload.reserve(payload.size() + payloadSlack);
    rapidjson::Document document;
    // The iterative parser keeps a deeply nested reply from exhausting the stack.
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(payload.data());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }

    std::vector<SwayView> views;
    // When sway's focus is on a container rather than a view ("focus parent"), the view it
    // focused last inside it stays activated, and stands for it: the first view the walk
    // meets in the container's subtree, which is walked while the stack is deeper than it was
    // once the container was taken off it.
    std::optional<std::size_t> focusedSubtree;
    bool focusFound = false;
    // Depth first without recursion, for the same reason: each node's children go on the
    // stack last first, so the first of them is walked next.
    std::vector<Node> stack{nodeOf(document)};
    while (!stack.empty()) {
        if (focusedSubtree && stack.size() <= *focusedSubtree) {
            focusedSubtree.reset();
        }
        auto node = stack.back();
        stack.pop_back();
        if (node.pid != nullptr) {
            auto view = viewOf(node);
            view.focused = view.focused || (focusedSubtree && !focusFound);
            focusFound = focusFound || view.focused;
            views.push_back(std::move(view));
        } else if (flagOf(node.focused) && !focusFound) {
            focusedSubtree = stack.size();
        }
        auto children = childrenInFocusOrder(node);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }

    auto focused =
        std::find_if(views.begin(), views.end(), [](const SwayView& view) { return view.focused; });
    std::rotate(views.begin(), focused, focused == views.end() ? focused : focused + 1);
    return views;
}

std::optional<std::int32_t> processOf(const SwayView& view) {
    return view.pid ? exactInt32(focusline::Value(*view.pid)) : std::nullopt;
}

std::vector<WindowElement> windowListOf(const std::vector<SwayView>& views) {
    std::vector<WindowElement> list;
    for (const auto& view : views) {
        if (!view.visible) {
            continue;
        }
        WindowRecord record{{std::string(layerKey), focusline::Value(std::int64_t{0})}};
        if (view.pid) {
            record.emplace(ownerPidKey, focusline::Value(*view.pid));
        }
        if (view.title) {
            record.emplace(windowNameKey, focusline::Value(*view.title));
        }
        list.emplace_back(std::move(record));
    }
    return list;
}

} // namespace focusline::sway
