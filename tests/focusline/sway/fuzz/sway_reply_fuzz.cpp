// Arbitrary bytes from sway's IPC socket, handed over in chunks of arbitrary sizes, go through
// the reply reader; a payload it completes goes through the tree's streaming read, and the
// views through the window list and the core's picks. The first bytes of the input choose the chunk
// sizes. A payload must be exactly the bytes its header announced, every text must be well-formed
// UTF-8, and the line made from the views must parse as JSON. A payload that RapidJSON's
// strict DOM parser takes whole is also walked by a plain model (the tree in memory, walked
// recursively), and the streaming read must give the same views in the same order.

#include "focus.hpp"
#include "ipc_sway.hpp"
#include "json_line.hpp"
#include "text.hpp"
#include "tree_sway.hpp"

#include <algorithm>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace focusline;
using namespace focusline::sway;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool wellFormed(const std::optional<std::string>& text) {
    try {
        (void)nlohmann::json(text.value_or("")).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// The model: what each view is, in walk order, and which one has the focus.
struct ModelView {
    std::optional<std::int64_t> pid;
    std::optional<std::string> name;
    std::optional<std::string> title;
    bool visible = false;
    bool focused = false; // its own flag
};

struct Walked {
    std::vector<ModelView> views;
    std::optional<std::size_t> focus; // the view with the focus, by place in `views`
};

using Json = rapidjson::Value;

// A node's member: the first of that name.
const Json* member(const Json& object, std::string_view name) {
    for (const auto& entry : object.GetObject()) {
        if (std::string_view(entry.name.GetString(), entry.name.GetStringLength()) == name) {
            return &entry.value;
        }
    }
    return nullptr;
}

std::optional<std::string> textOf(const Json* value) {
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return fromUtf8(std::string_view(value->GetString(), value->GetStringLength()));
}

bool flagOf(const Json* value) {
    return value != nullptr && value->IsBool() && value->GetBool();
}

Walked walk(const Json& node) {
    Walked walked;
    const auto* pid = member(node, "pid");
    if (pid != nullptr) {
        ModelView view;
        if (pid->IsInt64()) {
            view.pid = pid->GetInt64();
        }
        const auto* shell = member(node, "shell");
        if (shell != nullptr && shell->IsString() &&
            std::string_view(shell->GetString(), shell->GetStringLength()) == "xwayland") {
            const auto* properties = member(node, "window_properties");
            if (properties != nullptr && properties->IsObject()) {
                view.name = textOf(member(*properties, "class"));
            }
        } else {
            view.name = textOf(member(node, "app_id"));
        }
        view.title = textOf(member(node, "name"));
        view.visible = flagOf(member(node, "visible"));
        view.focused = flagOf(member(node, "focused"));
        if (view.focused) {
            walked.focus = 0;
        }
        walked.views.push_back(view);
    }
    // The children with views below them, tiling then floating, in document order.
    struct Child {
        std::optional<std::int64_t> id;
        Walked walked;
        bool taken = false;
    };
    std::vector<Child> children;
    for (const char* name : {"nodes", "floating_nodes"}) {
        const auto* list = member(node, name);
        if (list == nullptr || !list->IsArray()) {
            continue;
        }
        for (const auto& child : list->GetArray()) {
            if (!child.IsObject()) {
                continue;
            }
            auto below = walk(child);
            if (below.views.empty()) {
                continue;
            }
            const auto* id = member(child, "id");
            children.push_back({id != nullptr && id->IsInt64()
                                    ? std::optional<std::int64_t>(id->GetInt64())
                                    : std::nullopt,
                                std::move(below)});
        }
    }
    std::vector<Child*> order;
    const auto* focus = member(node, "focus");
    if (focus != nullptr && focus->IsArray()) {
        for (const auto& entry : focus->GetArray()) {
            if (!entry.IsInt64()) {
                continue;
            }
            for (auto& child : children) {
                if (!child.taken && child.id == entry.GetInt64()) {
                    child.taken = true;
                    order.push_back(&child);
                    break;
                }
            }
        }
    }
    for (auto& child : children) {
        if (!child.taken) {
            order.push_back(&child);
        }
    }
    for (auto* child : order) {
        if (!walked.focus && child->walked.focus) {
            walked.focus = walked.views.size() + *child->walked.focus;
        }
        walked.views.insert(walked.views.end(), child->walked.views.begin(),
                            child->walked.views.end());
    }
    if (pid == nullptr && flagOf(member(node, "focused")) && !walked.views.empty()) {
        walked.focus = 0;
    }
    return walked;
}

// Whether the text may hold a \u escape of a low surrogate: the strict parser takes one that
// stands alone for the surrogate's three bytes (three U+FFFD once made well-formed), where it
// is one bad escape (one U+FFFD) to the streaming read.
bool hasLowSurrogateEscape(std::string_view text) {
    for (auto at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 1)) {
        auto escape = text.substr(at + 2, 2);
        if (escape.size() == 2 && (escape[0] == 'd' || escape[0] == 'D') &&
            std::string_view("cdefCDEF").find(escape[1]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The streaming read against the model, for a payload the strict parser takes whole.
void compareWithModel(const std::string& payload, const std::optional<SwayTree>& read) {
    // The strict parser takes a NUL as the end of the text; JSON text has none. (Given a
    // length, it would also take a byte-order mark, or a part of one, for none.)
    if (payload.find('\0') != std::string::npos || hasLowSurrogateEscape(payload)) {
        return;
    }
    rapidjson::Document document;
    document.Parse(payload.c_str());
    if (document.HasParseError() || !document.IsObject()) {
        return;
    }
    require(read.has_value());
    const auto& tree = *read;
    auto walked = walk(document);
    auto& views = walked.views;
    require(views.size() == tree.size());
    if (walked.focus) {
        std::rotate(views.begin(), views.begin() + static_cast<std::ptrdiff_t>(*walked.focus),
                    views.begin() + static_cast<std::ptrdiff_t>(*walked.focus) + 1);
        views.front().focused = true;
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        auto view = tree[i];
        require(view.pid == views[i].pid && view.name == views[i].name &&
                view.title == views[i].title && view.visible == views[i].visible &&
                view.focused == views[i].focused);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto chunk = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    auto bytes = input.ConsumeRemainingBytesAsString();
    ReplyReader reader(getTree);
    std::size_t used = 0;
    for (std::size_t at = 0; at < bytes.size() && reader.state() == ReplyReader::State::reading;
         at += chunk) {
        used += reader.take(std::string_view(bytes).substr(at, chunk));
    }
    if (reader.state() != ReplyReader::State::complete) {
        return 0;
    }
    require(used == headerSize + reader.payload().size());
    require(bytes.compare(headerSize, reader.payload().size(), reader.payload()) == 0);
    const std::string payload = reader.payload();
    auto tree = SwayTree::read(std::move(reader.payload()));
    compareWithModel(payload, tree);
    if (!tree) {
        return 0;
    }
    for (std::size_t i = 0; i < tree->size(); ++i) {
        auto view = (*tree)[i];
        require(wellFormed(view.title) && wellFormed(view.name));
        // Only the front view may have been handed the focus.
        require(i == 0 || !view.focused || (*tree)[0].focused);
    }
    if (tree->size() != 0 && (*tree)[0].focused) {
        auto front = (*tree)[0];
        auto pid = processOf(front).value_or(-1);
        auto records = recordsOf(windowListOf(*tree, pid));
        require(records.size() <= 1);
        auto title = pickTitle(pid, records);
        require(nlohmann::json::accept(jsonLine(front.name.value_or(""), "", title)));
    }
    return 0;
}
