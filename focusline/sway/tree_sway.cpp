#include "tree_sway.hpp"

#include "text.hpp"

#include <algorithm>
#include <cstring>
#include <rapidjson/document.h>
#include <string_view>
#include <utility>

namespace focusline::sway {
namespace {

using JsonValue = rapidjson::Value;

constexpr std::size_t simdBlock = 16;

const JsonValue* member(const JsonValue& node, std::string_view name) {
    auto found = node.FindMember(JsonValue(
        rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size()))));
    return found == node.MemberEnd() ? nullptr : &found->value;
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

bool flagOf(const JsonValue& node, std::string_view name) {
    const auto* value = member(node, name);
    return value != nullptr && value->IsBool() && value->GetBool();
}

SwayView viewOf(const JsonValue& node) {
    SwayView view;
    if (const auto* pid = member(node, "pid"); pid->IsInt64()) {
        view.pid = pid->GetInt64();
    }
    if (textOf(member(node, "shell")) == "xwayland") {
        const auto* properties = member(node, "window_properties");
        if (properties != nullptr && properties->IsObject()) {
            view.name = utf8Of(member(*properties, "class"));
        }
    } else {
        view.name = utf8Of(member(node, "app_id"));
    }
    view.title = utf8Of(member(node, "name"));
    view.visible = flagOf(node, "visible");
    view.focused = flagOf(node, "focused");
    return view;
}

struct Child {
    std::optional<std::int64_t> id;
    const JsonValue* node;
    bool taken = false;
};

// The node's children, tiling then floating, in the order they are walked: the ones its
// `focus` array names, in that order, then the rest. Children are looked up by id through a
// sorted list, so a node with a great many children costs n log n, not n squared.
std::vector<const JsonValue*> childrenInFocusOrder(const JsonValue& node) {
    std::vector<Child> children;
    for (auto list : {"nodes", "floating_nodes"}) {
        const auto* nodes = member(node, list);
        if (nodes == nullptr || !nodes->IsArray()) {
            continue;
        }
        for (const auto& child : nodes->GetArray()) {
            if (!child.IsObject()) {
                continue;
            }
            const auto* id = member(child, "id");
            children.push_back({id != nullptr && id->IsInt64()
                                    ? std::optional<std::int64_t>(id->GetInt64())
                                    : std::nullopt,
                                &child});
        }
    }
    std::vector<std::size_t> byId(children.size());
    for (std::size_t i = 0; i < byId.size(); ++i) {
        byId[i] = i;
    }
    std::stable_sort(byId.begin(), byId.end(),
                     [&](std::size_t a, std::size_t b) { return children[a].id < children[b].id; });

    std::vector<const JsonValue*> ordered;
    ordered.reserve(children.size());
    const auto* focus = member(node, "focus");
    if (focus != nullptr && focus->IsArray()) {
        for (const auto& entry : focus->GetArray()) {
            if (!entry.IsInt64()) {
                continue;
            }
            std::optional<std::int64_t> id = entry.GetInt64();
            auto first = std::lower_bound(byId.begin(), byId.end(), id,
                                          [&](std::size_t i, const std::optional<std::int64_t>& v) {
                                              return children[i].id < v;
                                          });
            for (auto it = first; it != byId.end() && children[*it].id == id; ++it) {
                if (!children[*it].taken) {
                    children[*it].taken = true;
                    ordered.push_back(children[*it].node);
                    break;
                }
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
    // reach past the text's end: the buffer is made that much larger.
    payload.reserve(payload.size() + simdBlock);
    rapidjson::Document document;
    // The iterative parser keeps a deeply nested reply from exhausting the stack.
    document.ParseInsitu<rapidjson::kParseIterativeFlag>(payload.data());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }

    std::vector<SwayView> views;
    // Depth first without recursion, for the same reason: each node's children go on the
    // stack last first, so the first of them is walked next.
    std::vector<const JsonValue*> stack{&document};
    while (!stack.empty()) {
        const auto* node = stack.back();
        stack.pop_back();
        if (member(*node, "pid") != nullptr) {
            views.push_back(viewOf(*node));
        }
        auto children = childrenInFocusOrder(*node);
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
