#include "window_details_x11.hpp"

#include "focus.hpp"

#include <algorithm>

namespace focusline::x11 {
namespace {

// How much of a text property is read: far more than the 500 characters a title shows, so an
// enormous title is cut here rather than refused, and no client can make the run hold more
// than this for any of its windows.
constexpr std::uint32_t textWords = 256 * 1024; // 1 MiB
// How much of a title is read at first glance: most titles whole.
constexpr std::uint32_t glanceWords = 128;     // 512 bytes
constexpr std::uint32_t listWords = 64 * 1024; // atoms in a list property

// Windows described with the first glance at the titles, and in the first batch after it; how
// much larger each further batch gets.
constexpr std::size_t firstBatch = 8;
constexpr std::size_t batchGrowth = 8;

} // namespace

// What is asked about one window that may hold the title, all of it sent before any reply is
// awaited. _NET_WM_PID is asked only where the server could not tell the owner's pid.
struct WindowDescriber::DetailRequests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t type;
    std::optional<xcb_get_property_cookie_t> netPid;
};

WindowDescriber::DetailRequests WindowDescriber::askDetails(xcb_window_t window,
                                                            bool pidKnown) const {
    auto* c = connection_.xcb();
    DetailRequests requests{
        xcb_get_window_attributes(c, window), askProperty(c, window, atoms_[netWmState], listWords),
        askProperty(c, window, atoms_[netWmDesktop], 1),
        askProperty(c, window, atoms_[netWmWindowType], listWords), std::nullopt};
    if (!pidKnown) {
        requests.netPid = askProperty(c, window, atoms_[netWmPid], 1);
    }
    return requests;
}

std::optional<XWindowFacts> WindowDescriber::awaitDetails(DetailRequests& requests,
                                                          std::optional<std::int64_t> pid) const {
    auto* c = connection_.xcb();
    bool gone = false;
    auto attributes = await<xcb_get_window_attributes_reply_t>(
        c, requests.attributes, xcb_get_window_attributes_reply, &gone);
    auto state = awaitProperty(c, requests.state, &gone);
    auto desktop = awaitProperty(c, requests.desktop, &gone);
    auto type = awaitProperty(c, requests.type, &gone);
    PropertyReply netPid = requests.netPid ? awaitProperty(c, *requests.netPid, &gone) : nullptr;
    // A window destroyed while its requests were on their way answers some of them and not
    // the rest; it is left out whole.
    if (!attributes || gone) {
        return std::nullopt;
    }
    WindowProperties properties{attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                                propertyOf(state.get()), propertyOf(desktop.get()),
                                propertyOf(type.get()), propertyOf(netPid.get())};
    return factsOf(properties, pid, atoms_.known);
}

std::vector<WindowDescriber::DetailRequests>
WindowDescriber::askDetails(const std::vector<xcb_window_t>& windows,
                            const std::vector<std::size_t>& part, const ClientPids& pids) const {
    std::vector<DetailRequests> requests;
    requests.reserve(part.size());
    for (auto i : part) {
        requests.push_back(askDetails(windows[i], pids.pidOf(windows[i]).has_value()));
    }
    return requests;
}

void WindowDescriber::awaitDetails(const std::vector<xcb_window_t>& windows,
                                   const std::vector<std::size_t>& part,
                                   std::vector<DetailRequests>& requests, const ClientPids& pids,
                                   Facts& facts) const {
    for (std::size_t k = 0; k < part.size(); ++k) {
        if (facts[part[k]]) {
            facts[part[k]] = awaitDetails(requests[k], pids.pidOf(windows[part[k]]));
        } else {
            awaitDetails(requests[k], std::nullopt); // found gone meanwhile
        }
    }
}

std::optional<std::string> WindowDescriber::decodeCompoundText(std::string_view bytes) {
    return decoder_.decode(bytes, atoms_[compoundText]);
}

// Both title properties of every candidate, the first part of each, in one round.
void WindowDescriber::glanceAtTitles(const std::vector<xcb_window_t>& windows,
                                     const std::vector<std::size_t>& candidates, Facts& facts) {
    auto* c = connection_.xcb();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(candidates.size());
    for (auto i : candidates) {
        cookies.emplace_back(askProperty(c, windows[i], atoms_[netWmName], glanceWords),
                             askProperty(c, windows[i], XCB_ATOM_WM_NAME, glanceWords));
    }
    glances_.assign(windows.size(), TitleGlance{});
    auto decode = [this](std::string_view bytes) {
        return decodeCompoundText(bytes);
    };
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        bool gone = false;
        auto net = awaitProperty(c, cookies[k].first, &gone);
        auto name = awaitProperty(c, cookies[k].second, &gone);
        if (gone) {
            facts[candidates[k]].reset();
            continue;
        }
        glances_[candidates[k]] =
            glanceAtTitle(propertyOf(net.get()), propertyOf(name.get()), atoms_.known, decode);
    }
}

// A described window takes the title its glance saw.
void WindowDescriber::takeGlances(const std::vector<std::size_t>& part, Facts& facts) const {
    for (auto i : part) {
        if (facts[i]) {
            facts[i]->netWmName = glances_[i].netWmName;
            facts[i]->wmName = glances_[i].wmName;
        }
    }
}

void WindowDescriber::readWholeTitles(const std::vector<xcb_window_t>& windows,
                                      const std::vector<std::size_t>& part, Facts& facts) {
    auto* c = connection_.xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(part.size());
    for (auto i : part) {
        xcb_atom_t name =
            glances_[i].fromNetWmName ? atoms_[netWmName] : xcb_atom_t{XCB_ATOM_WM_NAME};
        cookies.push_back(askProperty(c, windows[i], name, textWords));
    }
    for (std::size_t k = 0; k < part.size(); ++k) {
        bool gone = false;
        auto reply = awaitProperty(c, cookies[k], &gone);
        auto& window = facts[part[k]];
        if (gone) {
            window.reset();
        } else if (glances_[part[k]].fromNetWmName) {
            window->netWmName = netWmNameOf(propertyOf(reply.get()), atoms_.known);
        } else {
            window->wmName =
                wmNameOf(propertyOf(reply.get()), atoms_.known,
                         [this](std::string_view bytes) { return decodeCompoundText(bytes); });
        }
    }
}

// Whether one of the described windows `part` (front to back, with nothing that could give the
// title in front of them left undescribed) gives the title. Titles that go on past their first
// part are read whole first, of the windows that could give the title, as far as the first
// that surely gives it.
bool WindowDescriber::settled(const std::vector<xcb_window_t>& windows,
                              const std::vector<std::size_t>& part, Facts& facts) {
    std::vector<std::size_t> whole;
    for (auto i : part) {
        if (!facts[i] || !titleMatters(*facts[i], current_, applicationPid_)) {
            continue;
        }
        const auto& glance = glances_[i];
        if (glance.kind == TitleGlance::Kind::titled) {
            break;
        }
        if (glance.kind == TitleGlance::Kind::partial) {
            whole.push_back(i);
            if (!glance.wholeMayBeEmpty) {
                break;
            }
        }
    }
    if (!whole.empty()) {
        readWholeTitles(windows, whole, facts);
    }
    return std::any_of(part.begin(), part.end(), [&](std::size_t i) {
        if (!facts[i]) {
            return false;
        }
        auto record = recordOf(*facts[i], current_);
        return record && qualifies(applicationPid_, *record);
    });
}

void WindowDescriber::findTitle(const std::vector<xcb_window_t>& windows,
                                const std::vector<std::size_t>& candidates, const ClientPids& pids,
                                Facts& facts) {
    if (candidates.empty()) {
        return;
    }
    // The frontmost few are described before their titles are known, in the same round as
    // the glance at every title: the common case takes this one round.
    std::vector<std::size_t> part(
        candidates.begin(),
        candidates.begin() + static_cast<std::ptrdiff_t>(std::min(firstBatch, candidates.size())));
    auto requests = askDetails(windows, part, pids);
    glanceAtTitles(windows, candidates, facts);
    awaitDetails(windows, part, requests, pids, facts);
    takeGlances(part, facts);
    if (settled(windows, part, facts)) {
        return;
    }
    // Then only the windows that have a title, in batches.
    std::size_t next = part.size();
    for (std::size_t batch = firstBatch; next < candidates.size(); batch *= batchGrowth) {
        part.clear();
        for (; next < candidates.size() && part.size() < batch; ++next) {
            auto i = candidates[next];
            if (facts[i] && glances_[i].kind != TitleGlance::Kind::untitled) {
                part.push_back(i);
            }
        }
        if (part.empty()) {
            return;
        }
        requests = askDetails(windows, part, pids);
        awaitDetails(windows, part, requests, pids, facts);
        takeGlances(part, facts);
        if (settled(windows, part, facts)) {
            return;
        }
    }
}

} // namespace focusline::x11
