#include "toplevels_wlr.hpp"

#include "text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace focusline::wlr {

ToplevelList::Handle ToplevelList::created() {
    if (entries_.size() >= toplevelLimit) {
        full_ = true;
        return toplevelLimit;
    }
    entries_.emplace_back();
    ++unsettled_;
    return entries_.size() - 1;
}

// An unknown handle and a closed one are treated alike, so the event methods drop their events
// silently. The pointer holds only until the next created(), which may move the entries.
ToplevelList::Entry* ToplevelList::openEntry(Handle handle) {
    if (handle >= entries_.size() || !entries_[handle].open) {
        return nullptr;
    }
    return &entries_[handle];
}

void ToplevelList::title(Handle handle, std::string_view text) {
    if (auto* entry = openEntry(handle)) {
        entry->pending.title = fromUtf8(text);
    }
}

void ToplevelList::appId(Handle handle, std::string_view text) {
    if (auto* entry = openEntry(handle)) {
        entry->pending.appId = fromUtf8(text);
    }
}

void ToplevelList::state(Handle handle, std::string_view bytes) {
    auto* entry = openEntry(handle);
    if (entry == nullptr) {
        return;
    }
    // Each array replaces the former set, so a state it leaves out is off: after {2}, an array {1}
    // gives minimized without activated.
    entry->pending.activated = false;
    entry->pending.minimized = false;
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= bytes.size();
         at += sizeof(std::uint32_t)) {
        std::uint32_t value = 0;
        // Copied out, since a string_view promises no alignment for 32-bit reads.
        std::memcpy(&value, bytes.data() + at, sizeof value);
        entry->pending.activated = entry->pending.activated || value == activatedState;
        entry->pending.minimized = entry->pending.minimized || value == minimizedState;
    }
}

void ToplevelList::done(Handle handle) {
    if (auto* entry = openEntry(handle)) {
        if (!entry->current) {
            --unsettled_;
        }
        entry->current = entry->pending;
    }
}

void ToplevelList::closed(Handle handle) {
    if (auto* entry = openEntry(handle)) {
        if (!entry->current) {
            --unsettled_;
        }
        entry->open = false;
        entry->current.reset();
        entry->pending = {};
    }
}

bool ToplevelList::settled() const {
    return unsettled_ == 0;
}

std::vector<Toplevel> ToplevelList::toplevels() const {
    std::vector<Toplevel> list;
    for (const auto& entry : entries_) {
        if (entry.open && entry.current) {
            list.push_back(*entry.current);
        }
    }
    return list;
}

std::optional<std::size_t> activatedToplevel(const std::vector<Toplevel>& toplevels) {
    auto found = std::find_if(toplevels.begin(), toplevels.end(),
                              [](const Toplevel& toplevel) { return toplevel.activated; });
    if (found == toplevels.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - toplevels.begin());
}

// A stand-in is one more than the position of the first toplevel of its app_id.
std::vector<std::int32_t> standInProcesses(const std::vector<Toplevel>& toplevels) {
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    std::map<std::string_view, std::int32_t> byAppId;
    std::vector<std::int32_t> processes;
    processes.reserve(toplevels.size());
    for (std::size_t i = 0; i < toplevels.size(); ++i) {
        auto own = static_cast<std::int32_t>(std::min(i + 1, most));
        const auto& appId = toplevels[i].appId;
        // try_emplace keeps the first number stored for an app_id: the app_ids a, b, a, none give
        // 1, 2, 1, 4. The keys are views into `toplevels`, which outlives the map.
        processes.push_back(appId ? byAppId.try_emplace(*appId, own).first->second : own);
    }
    return processes;
}

std::vector<WindowElement> windowListOf(const std::vector<Toplevel>& toplevels, std::size_t front) {
    if (front >= toplevels.size()) {
        return {};
    }
    std::vector<std::size_t> order{front};
    for (std::size_t i = 0; i < toplevels.size(); ++i) {
        // The front toplevel is listed even when it is minimized; the test applies to the others
        // only.
        if (i != front && !toplevels[i].minimized) {
            order.push_back(i);
        }
    }
    // Numbered over the full vector, not `order`, so that processes[i] and toplevels[i] speak of
    // the same toplevel.
    auto processes = standInProcesses(toplevels);
    std::vector<WindowElement> list;
    list.reserve(order.size());
    for (auto i : order) {
        WindowRecord record{{std::string(ownerPidKey), Value(std::int64_t{processes[i]})},
                            {std::string(layerKey), Value(std::int64_t{0})}};
        if (const auto& title = toplevels[i].title) {
            record.emplace(windowNameKey, Value(*title));
        }
        list.emplace_back(std::move(record));
    }
    return list;
}

} // namespace focusline::wlr
