#include "window_details_x11.hpp"

#include "focus.hpp"

#include <algorithm>

namespace focusline::x11 {
namespace {

// How much of a text property is read: far more than the 500 characters a title shows, so an
// enormous title is cut here rather than refused, and no client can make the run hold more
// than this for any of its windows.
constexpr std::uint32_t textWords = 256 * 1024; // 1 MiB
constexpr std::uint32_t listWords = 64 * 1024;  // atoms in a list property

} // namespace

// What is asked about one window that may hold the title, all of it sent before any reply is
// awaited; its title comes later, and only when it can matter. _NET_WM_PID is asked only
// where the server could not tell the owner's pid.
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

std::optional<std::string> WindowDescriber::decodeCompoundText(std::string_view bytes) const {
    return connection_.decodeCompoundText(bytes, atoms_[compoundText]);
}

// Reads a text property of the windows at the positions `part`, in one round, handing each
// reply to `take`; a window found gone is left out.
template <typename Take>
void WindowDescriber::readText(const std::vector<xcb_window_t>& windows,
                               const std::vector<std::size_t>& part, xcb_atom_t name, Facts& facts,
                               Take take) const {
    auto* c = connection_.xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(part.size());
    for (auto i : part) {
        cookies.push_back(askProperty(c, windows[i], name, textWords));
    }
    for (std::size_t k = 0; k < part.size(); ++k) {
        bool gone = false;
        auto reply = awaitProperty(c, cookies[k], &gone);
        if (gone) {
            facts[part[k]].reset();
        } else {
            take(*facts[part[k]], propertyOf(reply.get()));
        }
    }
}

// Titles are read only where they can matter, _NET_WM_NAME in one round, then WM_NAME, the
// title only of windows without _NET_WM_NAME, of those alone in one more.
void WindowDescriber::readTitles(const std::vector<xcb_window_t>& windows,
                                 const std::vector<std::size_t>& part, Facts& facts,
                                 std::optional<std::uint32_t> current) const {
    std::vector<std::size_t> titled;
    for (auto i : part) {
        if (facts[i] && titleMatters(*facts[i], current, applicationPid_)) {
            titled.push_back(i);
        }
    }
    readText(windows, titled, atoms_[netWmName], facts,
             [&](XWindowFacts& window, const XProperty& property) {
                 window.netWmName = netWmNameOf(property, atoms_.known);
             });
    std::erase_if(titled, [&](std::size_t i) { return !facts[i] || facts[i]->netWmName; });
    readText(windows, titled, XCB_ATOM_WM_NAME, facts,
             [&](XWindowFacts& window, const XProperty& property) {
                 window.wmName = wmNameOf(property, atoms_.known, [this](std::string_view bytes) {
                     return decodeCompoundText(bytes);
                 });
             });
}

bool WindowDescriber::describe(const std::vector<xcb_window_t>& windows,
                               const std::vector<std::size_t>& part, const ClientPids& pids,
                               Facts& facts, std::optional<std::uint32_t> current) const {
    std::vector<DetailRequests> requests;
    requests.reserve(part.size());
    for (auto i : part) {
        requests.push_back(askDetails(windows[i], pids.pidOf(windows[i]).has_value()));
    }
    for (std::size_t k = 0; k < part.size(); ++k) {
        facts[part[k]] = awaitDetails(requests[k], pids.pidOf(windows[part[k]]));
    }
    readTitles(windows, part, facts, current);
    return std::any_of(part.begin(), part.end(), [&](std::size_t i) {
        if (!facts[i]) {
            return false;
        }
        auto record = recordOf(*facts[i], current);
        return record && qualifies(applicationPid_, *record);
    });
}

} // namespace focusline::x11
