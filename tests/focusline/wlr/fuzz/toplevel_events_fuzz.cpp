// Arbitrary sequences of foreign-toplevel events, as a compositor could send them (handles
// made, changed, done and closed in any order, texts of any bytes, state arrays of any
// length), go through the toplevel list; then the window list and the core's picks run over
// what it holds. What comes out must be well-formed UTF-8, every listed toplevel must have had
// a done, the list must be settled exactly when every open handle has had one, and the line
// made from it must parse as JSON.

#include "focus.hpp"
#include "json_line.hpp"
#include "toplevels_wlr.hpp"

#include <algorithm>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace focusline;
using namespace focusline::wlr;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ToplevelList list;
    std::size_t handles = 0;
    std::size_t dones = 0;
    // Each handle: whether it is open, and whether it has had a done.
    std::vector<std::pair<bool, bool>> model;
    auto known = [&](std::size_t handle) {
        return handle < model.size() && model[handle].first;
    };
    while (input.remaining_bytes() > 0) {
        auto event = input.ConsumeIntegralInRange<int>(0, 5);
        // Handles beyond those made are events for objects that do not exist.
        auto handle = handles == 0 ? 0 : input.ConsumeIntegralInRange<std::size_t>(0, handles);
        switch (event) {
        case 0:
            list.created();
            ++handles;
            model.emplace_back(true, false);
            break;
        case 1:
            list.title(handle, input.ConsumeRandomLengthString(64));
            break;
        case 2:
            list.appId(handle, input.ConsumeRandomLengthString(16));
            break;
        case 3:
            list.state(handle, input.ConsumeRandomLengthString(16));
            break;
        case 4:
            list.done(handle);
            ++dones;
            if (known(handle)) {
                model[handle].second = true;
            }
            break;
        default:
            list.closed(handle);
            if (known(handle)) {
                model[handle].first = false;
            }
            break;
        }
    }
    auto toplevels = list.toplevels();
    require(toplevels.size() <= handles && toplevels.size() <= dones);
    require(!list.settled() || dones > 0 || toplevels.empty());
    require(list.settled() == std::all_of(model.begin(), model.end(), [](const auto& handle) {
                return !handle.first || handle.second;
            }));
    for (const auto& toplevel : toplevels) {
        require(wellFormed(toplevel.title) && wellFormed(toplevel.appId));
    }
    auto processes = standInProcesses(toplevels);
    require(processes.size() == toplevels.size());
    if (auto front = activatedToplevel(toplevels)) {
        require(toplevels[*front].activated);
        auto records = recordsOf(windowListOf(toplevels, *front));
        require(!records.empty());
        auto title = pickTitle(processes[*front], records);
        auto line = jsonLine(toplevels[*front].appId.value_or(""), "", title);
        require(nlohmann::json::accept(line));
    }
    return 0;
}
