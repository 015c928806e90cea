#include "window_details_x11.hpp"

#include "focus.hpp"
#include "server_order_x11.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace focusline::x11 {
namespace {

// How much of a text property is read: far more than the 500 characters a title shows, so an
// enormous title is cut here rather than refused, and no client can make the run hold more
// than this for any of its windows.
constexpr std::uint32_t textWords = 256 * 1024; // 1 MiB
// How much of a title is read at first glance: most titles whole.
constexpr std::uint32_t glanceWords = 128;     // 512 bytes
constexpr std::uint32_t listWords = 64 * 1024; // atoms in a list property

// Titled windows described before the server's stacking of them is known (in the lists'
// order, which is mostly right), and in each batch after it; how much larger each further
// batch gets.
constexpr std::size_t firstBatch = 8;
constexpr std::size_t batchGrowth = 8;

// The properties asked about a window, in the order of WindowDescriber::Requests.
enum Asked : std::size_t { askNetWmName, askWmName, askState, askDesktop, askType, askPid, asked };
static_assert(asked == std::tuple_size_v<decltype(WindowDescriber::Requests::properties)>);
constexpr std::uint32_t bit(Asked property) {
    return std::uint32_t{1} << property;
}
constexpr std::uint32_t allProperties = bit(asked) - 1;
constexpr std::uint32_t titleProperties = bit(askNetWmName) | bit(askWmName);
constexpr std::uint32_t placeProperties = allProperties & ~titleProperties;

} // namespace

namespace {

WindowDescriber::Requests askAbout(const Connection& connection, const AtomTable& atoms,
                                   xcb_window_t window, std::uint32_t properties) {
    auto* c = connection.xcb();
    const std::array<std::pair<xcb_atom_t, std::uint32_t>, asked> asks{{
        {atoms[netWmName], glanceWords},
        {XCB_ATOM_WM_NAME, glanceWords},
        {atoms[netWmState], listWords},
        {atoms[netWmDesktop], 1},
        {atoms[netWmWindowType], listWords},
        {atoms[netWmPid], 1},
    }};
    WindowDescriber::Requests requests{xcb_get_window_attributes(c, window), {}};
    for (std::size_t k = 0; k < asked; ++k) {
        if ((properties & (std::uint32_t{1} << k)) != 0) {
            requests.properties[k] = askProperty(c, window, asks[k].first, asks[k].second);
        }
    }
    return requests;
}

} // namespace

WindowDescriber::WindowDescriber(const Connection& connection, AtomTable& atoms,
                                 CompoundTextDecoder& decoder, xcb_window_t active)
    : connection_(connection), atoms_(atoms), decoder_(decoder), windows_{active}, facts_(1),
      glances_(1) {}

WindowDescriber::~WindowDescriber() = default;

std::unique_ptr<WindowDescriber::Requests>
WindowDescriber::askAsActive(const Connection& connection, const AtomTable& atoms,
                             xcb_window_t window) {
    return std::make_unique<Requests>(askAbout(connection, atoms, window, allProperties));
}

void WindowDescriber::drop(const Connection& connection, const Requests& requests) {
    auto* c = connection.xcb();
    xcb_discard_reply(c, requests.attributes.sequence);
    for (const auto& property : requests.properties) {
        if (property) {
            xcb_discard_reply(c, property->sequence);
        }
    }
}

// Sets the window's facts (with the title its glance saw) and, when the title properties were
// asked, the glance; false when the window is gone.
bool WindowDescriber::await(Requests& requests, std::size_t position,
                            std::optional<std::int64_t> pid, std::optional<std::uint32_t>* named) {
    auto* c = connection_.xcb();
    bool gone = false;
    auto attributes = x11::await<xcb_get_window_attributes_reply_t>(
        c, requests.attributes, xcb_get_window_attributes_reply, &gone);
    std::array<PropertyReply, asked> replies;
    std::array<XProperty, asked> values;
    for (std::size_t k = 0; k < asked; ++k) {
        if (requests.properties[k]) {
            replies[k] = awaitProperty(c, *requests.properties[k], &gone);
            values[k] = propertyOf(replies[k].get());
        }
    }
    // A window destroyed while its requests were on their way answers some of them and not
    // the rest; it is left out whole.
    if (!attributes || gone) {
        facts_[position].reset();
        return false;
    }
    if (named != nullptr) {
        *named = item32(values[askPid], cardinalAtom);
    }
    if (!kindTold(values[askType], atoms_.known)) {
        internOtherKinds(c, atoms_);
    }
    WindowProperties properties{attributes->map_state == XCB_MAP_STATE_VIEWABLE, values[askState],
                                values[askDesktop], values[askType], values[askPid]};
    auto& glance = glances_[position];
    if (requests.properties[askNetWmName] || requests.properties[askWmName]) {
        glance =
            glanceAtTitle(values[askNetWmName], values[askWmName], atoms_.known,
                          [this](std::string_view bytes) { return decodeCompoundText(bytes); });
    }
    auto& window = facts_[position].emplace(factsOf(properties, pid, atoms_.known));
    window.netWmName = glance.netWmName;
    window.wmName = glance.wmName;
    return true;
}

bool WindowDescriber::awaitActive(Requests& requests, std::optional<std::int64_t> pid,
                                  std::optional<std::uint32_t>& named) {
    return await(requests, 0, pid, &named);
}

std::optional<std::string> WindowDescriber::decodeCompoundText(std::string_view bytes) {
    return decoder_.decode(bytes, atoms_[compoundText]);
}

// The windows of `part` that have a title, from the first part of both title properties of
// each, asked in one round.
std::vector<std::size_t> WindowDescriber::glanceAtTitles(const std::vector<std::size_t>& part) {
    auto* c = connection_.xcb();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(part.size());
    for (auto i : part) {
        cookies.emplace_back(askProperty(c, windows_[i], atoms_[netWmName], glanceWords),
                             askProperty(c, windows_[i], XCB_ATOM_WM_NAME, glanceWords));
    }
    std::vector<std::size_t> titled;
    for (std::size_t k = 0; k < part.size(); ++k) {
        bool gone = false;
        auto net = awaitProperty(c, cookies[k].first, &gone);
        auto name = awaitProperty(c, cookies[k].second, &gone);
        auto i = part[k];
        if (gone) {
            facts_[i].reset();
            continue;
        }
        glances_[i] =
            glanceAtTitle(propertyOf(net.get()), propertyOf(name.get()), atoms_.known,
                          [this](std::string_view bytes) { return decodeCompoundText(bytes); });
        if (glances_[i].kind != TitleGlance::Kind::untitled) {
            titled.push_back(i);
        }
    }
    return titled;
}

bool WindowDescriber::needsDescribing(std::size_t position) const {
    return facts_[position] && !facts_[position]->detailed;
}

// _NET_WM_PID is asked only where the server could not tell the owner's pid.
void WindowDescriber::describe(const std::vector<std::size_t>& part, const ClientPids& pids) {
    std::vector<Requests> requests;
    requests.reserve(part.size());
    for (auto i : part) {
        auto properties = placeProperties;
        if (pids.pidOf(windows_[i])) {
            properties &= ~bit(askPid);
        }
        requests.push_back(askAbout(connection_, atoms_, windows_[i], properties));
    }
    for (std::size_t k = 0; k < part.size(); ++k) {
        await(requests[k], part[k], pids.pidOf(windows_[part[k]]));
    }
}

// The titled windows `part` front to back, as the server stacks the frames holding them; the
// frontmost few are described in the same round as the question.
std::vector<std::size_t> WindowDescriber::screenOrder(const std::vector<std::size_t>& part,
                                                      const ClientPids& pids) {
    std::vector<std::size_t> first(
        part.begin(),
        part.begin() + static_cast<std::ptrdiff_t>(std::min(firstBatch, part.size())));
    if (part.size() < 2) {
        describe(first, pids);
        return part;
    }
    std::vector<xcb_window_t> windows;
    std::unordered_map<xcb_window_t, std::size_t> positionOf;
    windows.reserve(part.size());
    for (auto i : part) {
        windows.push_back(windows_[i]);
        positionOf.emplace(windows_[i], i);
    }
    ServerOrder order(connection_);
    order.ask(windows);
    describe(first, pids);
    order.await();
    std::vector<std::size_t> ordered;
    ordered.reserve(part.size());
    for (auto window : order.frontToBack(windows)) {
        ordered.push_back(positionOf.at(window));
    }
    return ordered;
}

void WindowDescriber::readWholeTitles(const std::vector<std::size_t>& part) {
    auto* c = connection_.xcb();
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(part.size());
    for (auto i : part) {
        xcb_atom_t name =
            glances_[i].fromNetWmName ? atoms_[netWmName] : xcb_atom_t{XCB_ATOM_WM_NAME};
        cookies.push_back(askProperty(c, windows_[i], name, textWords));
    }
    for (std::size_t k = 0; k < part.size(); ++k) {
        bool gone = false;
        auto reply = awaitProperty(c, cookies[k], &gone);
        auto& window = facts_[part[k]];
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
bool WindowDescriber::settled(const std::vector<std::size_t>& part) {
    std::vector<std::size_t> whole;
    for (auto i : part) {
        if (!facts_[i] || !titleMatters(*facts_[i], current_, applicationPid_)) {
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
        readWholeTitles(whole);
    }
    return std::any_of(part.begin(), part.end(), [&](std::size_t i) {
        if (!facts_[i]) {
            return false;
        }
        auto record = recordOf(*facts_[i], current_);
        return record && qualifies(applicationPid_, *record);
    });
}

void WindowDescriber::findTitle(const ClientPids& pids, std::int32_t applicationPid,
                                std::optional<std::uint32_t> currentDesktop,
                                const WindowsBehind& behind) {
    applicationPid_ = applicationPid;
    current_ = currentDesktop;
    if (mayHoldTitle(pids.pidOf(windows_[0]), applicationPid) && settled({0})) {
        return;
    }
    auto titled = glanceAtTitles(listBehind(behind(), pids));
    if (titled.empty()) {
        return;
    }
    looked_ = screenOrder(titled, pids);
    describeInTurn(pids);
}

// Takes the windows behind the active one, each known by its owner alone; those the
// application may own, in the lists' order.
std::vector<std::size_t> WindowDescriber::listBehind(const std::vector<xcb_window_t>& windows,
                                                     const ClientPids& pids) {
    for (auto window : windows) {
        if (window != windows_[0]) {
            windows_.push_back(window);
        }
    }
    facts_.resize(windows_.size());
    glances_.resize(windows_.size());
    std::vector<std::size_t> candidates;
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        auto pid = pids.pidOf(windows_[i]);
        facts_[i] = ownerOnly(pid);
        if (mayHoldTitle(pid, applicationPid_)) {
            candidates.push_back(i);
        }
    }
    return candidates;
}

// The windows looked at, front to back, until one gives the title: those described already as
// they come, else a batch of undescribed ones, each batch larger than the one before.
void WindowDescriber::describeInTurn(const ClientPids& pids) {
    std::size_t next = 0;
    for (std::size_t batch = firstBatch; next < looked_.size();) {
        std::vector<std::size_t> part;
        if (!needsDescribing(looked_[next])) {
            for (; next < looked_.size() && !needsDescribing(looked_[next]); ++next) {
                part.push_back(looked_[next]);
            }
        } else {
            for (; next < looked_.size() && needsDescribing(looked_[next]) && part.size() < batch;
                 ++next) {
                part.push_back(looked_[next]);
            }
            describe(part, pids);
            batch *= batchGrowth;
        }
        if (settled(part)) {
            return;
        }
    }
}

std::vector<XWindowFacts> WindowDescriber::frontToBack() const {
    std::vector<bool> listed(windows_.size(), false);
    std::vector<XWindowFacts> list;
    list.reserve(windows_.size());
    auto add = [&](std::size_t i) {
        if (!listed[i] && facts_[i]) {
            list.push_back(*facts_[i]);
        }
        listed[i] = true;
    };
    if (!windows_.empty()) {
        add(0);
    }
    for (auto i : looked_) {
        add(i);
    }
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        add(i);
    }
    return list;
}

} // namespace focusline::x11
