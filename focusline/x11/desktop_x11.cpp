// The desktop as an X11 server and its EWMH window manager describe it. The frontmost
// application is the client that owns the root window's _NET_ACTIVE_WINDOW; the window list is
// _NET_CLIENT_LIST_STACKING read from its end. Each step sends its requests for all windows
// before it awaits any reply, so a run costs a handful of round trips however many windows
// there are.

#include "desktop_x11.hpp"

#include "application_x11.hpp"
#include "atoms_x11.hpp"
#include "client_pids_x11.hpp"
#include "connection_x11.hpp"
#include "focus.hpp"
#include "window_details_x11.hpp"
#include "window_facts_x11.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace focusline::x11 {
namespace {

constexpr std::uint32_t listWords = 64 * 1024; // windows in a list property

// Windows described in the first round, and how much larger each further round gets.
constexpr std::size_t firstBatch = 8;
constexpr std::size_t batchGrowth = 8;

class XDesktop final : public Desktop {
public:
    std::unique_ptr<Application> frontmostApplication() override;
    WindowList copyWindowInfo() override;

private:
    Connection connection_;
    AtomTable atoms_;
    // Read with the active window, for the window list.
    std::int32_t applicationPid_ = unknownProcess;
    std::optional<std::vector<xcb_window_t>> stacking_;
    std::optional<std::uint32_t> current_;
    std::optional<ClientPids> pids_;
};

// The root's window list and current desktop are read in the same round as the active window,
// and the owners of all listed windows in the same round as the active window's details, so
// the window list later costs only the rounds that describe windows.
std::unique_ptr<Application> XDesktop::frontmostApplication() {
    if (!connection_.usable()) {
        return nullptr;
    }
    auto* c = connection_.xcb();
    prefetchClientIds(c);
    atoms_ = internAtoms(c);
    if (atoms_[netActiveWindow] == XCB_NONE) {
        return nullptr;
    }
    auto root = connection_.root();
    auto activeCookie = askProperty(c, root, atoms_[netActiveWindow], 1);
    auto stackingCookie = askProperty(c, root, atoms_[netClientListStacking], listWords);
    auto currentCookie = askProperty(c, root, atoms_[netCurrentDesktop], 1);
    auto active = item32(propertyOf(awaitProperty(c, activeCookie).get()), windowAtom);
    stacking_ = items32(propertyOf(awaitProperty(c, stackingCookie).get()), windowAtom);
    current_ = item32(propertyOf(awaitProperty(c, currentCookie).get()), cardinalAtom);
    // The root window (or another of the server's own) is no application's, although the
    // server would name its own process as its owner.
    if (!active || *active == XCB_NONE || ownedByServer(*active, connection_.clientBits())) {
        return nullptr;
    }
    // Window managers may leave _NET_ACTIVE_WINDOW naming a window that is gone: the
    // attributes request tells, and a gone window has no application.
    auto attributes = xcb_get_window_attributes(c, *active);
    auto wmClass = askProperty(c, *active, XCB_ATOM_WM_CLASS, listWords);
    auto netPid = askProperty(c, *active, atoms_[netWmPid], 1);
    auto owned = stacking_.value_or(std::vector<xcb_window_t>{});
    owned.push_back(*active);
    pids_.emplace(connection_, owned);
    bool gone = false;
    auto exists = await<xcb_get_window_attributes_reply_t>(c, attributes,
                                                           xcb_get_window_attributes_reply, &gone);
    auto className = classOf(propertyOf(awaitProperty(c, wmClass, &gone).get()));
    auto netPidReply = awaitProperty(c, netPid, &gone);
    pids_->await();
    if (!exists || gone) {
        return nullptr;
    }
    auto pid = pids_->pidOf(*active);
    if (!pid) {
        pid = item32(propertyOf(netPidReply.get()), cardinalAtom);
    }
    std::optional<std::int32_t> pid32 = pid ? exactInt32(*pid) : std::nullopt;
    applicationPid_ = pid32.value_or(unknownProcess);
    return std::make_unique<XApplication>(std::move(className), pid32);
}

// The windows the frontmost application may own are described front to back, a batch at a
// time, each batch's requests all sent before any reply is awaited, until one of them passes
// the window scan: nothing behind that window can change the title, so a crowded desktop
// costs about what an empty one does. Every other window is listed by its owner alone.
WindowList XDesktop::copyWindowInfo() {
    if (!connection_.usable() || !stacking_ || !pids_) {
        return std::nullopt;
    }
    const auto& windows = *stacking_;
    const auto& pids = *pids_;
    const auto current = current_;

    Facts facts(windows.size());
    std::vector<std::size_t> candidates; // front to back
    for (std::size_t i = windows.size(); i-- > 0;) {
        auto pid = pids.pidOf(windows[i]);
        facts[i] = ownerOnly(pid);
        if (mayHoldTitle(pid, applicationPid_)) {
            candidates.push_back(i);
        }
    }
    const WindowDescriber describer(connection_, atoms_, applicationPid_);
    std::size_t batch = firstBatch;
    for (std::size_t start = 0; start < candidates.size(); start += batch, batch *= batchGrowth) {
        std::vector<std::size_t> part(candidates.begin() + static_cast<std::ptrdiff_t>(start),
                                      candidates.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               candidates.size(), start + batch)));
        if (describer.describe(windows, part, pids, facts, current)) {
            break;
        }
    }

    std::vector<XWindowFacts> present;
    present.reserve(facts.size());
    for (auto& window : facts) {
        if (window) {
            present.push_back(std::move(*window));
        }
    }
    return windowListOf(present, current);
}

} // namespace

std::unique_ptr<Desktop> openX11Desktop() {
    return std::make_unique<XDesktop>();
}

} // namespace focusline::x11
