// The desktop as an X11 server and its EWMH window manager describe it. The frontmost
// application is the client that owns the root window's _NET_ACTIVE_WINDOW; the window list is
// the active window, then, only when it does not give the title, the other managed windows
// (_NET_CLIENT_LIST_STACKING and _NET_CLIENT_LIST). Each step sends its requests for all
// windows before it awaits any reply, and a run where the active window has the input focus
// and gives the title costs two round trips after the connection's: the atoms with the input
// focus, then the active window and current desktop with the focused window and the owners of
// all clients.
#include "desktop_x11.hpp"

#include "application_x11.hpp"
#include "atoms_x11.hpp"
#include "client_pids_x11.hpp"
#include "compound_text_x11.hpp"
#include "connection_x11.hpp"
#include "focus.hpp"
#include "screen_order_x11.hpp"
#include "window_details_x11.hpp"
#include "window_facts_x11.hpp"

#include <string>
#include <utility>
#include <vector>

namespace focusline::x11 {
namespace {

constexpr std::uint32_t listWords = 64 * 1024; // windows in a list property

class XDesktop final : public Desktop {
public:
    std::unique_ptr<Application> frontmostApplication() override;
    WindowList copyWindowInfo() override;

private:
    Connection connection_;
    AtomTable atoms_;
    CompoundTextDecoder decoder_;
    // Read with the active window, for the window list.
    std::int32_t applicationPid_ = unknownProcess;
    std::optional<std::uint32_t> current_;
    std::optional<ClientPids> pids_;
    std::optional<WindowDescriber> describer_;

    std::vector<xcb_window_t> listedWindows();
};

// The window that has the input focus, asked with the atoms, is nearly always the active
// window: it is asked about in the same round as the root's properties, as the active window
// would be (its details, the first part of its title, its class) and so are the owners of all
// clients. Only when the root names another active window is that one asked about, in a round
// of its own.
std::unique_ptr<Application> XDesktop::frontmostApplication() {
    if (!connection_.usable()) {
        return nullptr;
    }
    auto* c = connection_.xcb();
    prefetchClientIds(c);
    auto focusCookie = xcb_get_input_focus(c);
    atoms_ = internAtoms(c);
    auto focused = await<xcb_get_input_focus_reply_t>(c, focusCookie, xcb_get_input_focus_reply);
    if (atoms_[netActiveWindow] == XCB_NONE) {
        return nullptr;
    }
    auto root = connection_.root();
    auto activeCookie = askProperty(c, root, atoms_[netActiveWindow], 1);
    auto currentCookie = askProperty(c, root, atoms_[netCurrentDesktop], 1);
    pids_.emplace(connection_);
    // The focus may also be PointerRoot (1), none, or a window of the server's own.
    std::optional<xcb_window_t> guess;
    if (focused && focused->focus > XCB_INPUT_FOCUS_POINTER_ROOT &&
        !ownedByServer(focused->focus, connection_.clientBits())) {
        guess = focused->focus;
    }
    std::unique_ptr<WindowDescriber::Requests> asked;
    xcb_get_property_cookie_t wmClass{};
    if (guess) {
        asked = WindowDescriber::askAsActive(connection_, atoms_, *guess);
        wmClass = askProperty(c, *guess, XCB_ATOM_WM_CLASS, listWords);
    }
    auto active = item32(propertyOf(awaitProperty(c, activeCookie).get()), windowAtom);
    current_ = item32(propertyOf(awaitProperty(c, currentCookie).get()), cardinalAtom);
    // The root window (or another of the server's own) is no application's, although the
    // server would name its own process as its owner.
    if (!active || *active == XCB_NONE || ownedByServer(*active, connection_.clientBits())) {
        return nullptr;
    }
    if (guess != active) {
        if (asked) {
            WindowDescriber::drop(connection_, *asked);
            xcb_discard_reply(c, wmClass.sequence);
        }
        asked = WindowDescriber::askAsActive(connection_, atoms_, *active);
        wmClass = askProperty(c, *active, XCB_ATOM_WM_CLASS, listWords);
    }
    pids_->await();
    // Window managers may leave _NET_ACTIVE_WINDOW naming a window that is gone: its
    // details tell, and a gone window has no application.
    auto& describer = describer_.emplace(connection_, atoms_, decoder_, *active);
    bool gone = false;
    auto className = classOf(propertyOf(awaitProperty(c, wmClass, &gone).get()));
    std::optional<std::uint32_t> named;
    if (!describer.awaitActive(*asked, pids_->pidOf(*active), named) || gone) {
        return nullptr;
    }
    auto pid = pids_->pidOf(*active);
    if (!pid && named) {
        pid = *named;
    }
    std::optional<std::int32_t> pid32 = pid ? exactInt32(*pid) : std::nullopt;
    std::optional<std::int32_t> named32 = named ? exactInt32(std::int64_t{*named}) : std::nullopt;
    applicationPid_ = pid32.value_or(unknownProcess);
    return std::make_unique<XApplication>(std::move(className), pid32, named32);
}

// The managed windows as the window manager's lists have them, asked for only when the active
// window does not give the title.
std::vector<xcb_window_t> XDesktop::listedWindows() {
    auto* c = connection_.xcb();
    auto root = connection_.root();
    internClientLists(c, atoms_);
    auto stackingCookie = askProperty(c, root, atoms_[netClientListStacking], listWords);
    auto clientsCookie = askProperty(c, root, atoms_[netClientList], listWords);
    auto stacking = items32(propertyOf(awaitProperty(c, stackingCookie).get()), windowAtom);
    auto clients = items32(propertyOf(awaitProperty(c, clientsCookie).get()), windowAtom);
    return listedFrontToBack(stacking, clients);
}

// The windows the frontmost application may own are looked at front to back until one of
// them gives the title: nothing behind that window can change it, so a crowded desktop costs
// about what an empty one does. Every other window is listed by its owner alone.
WindowList XDesktop::copyWindowInfo() {
    if (!connection_.usable() || !pids_ || !describer_) {
        return std::nullopt;
    }
    describer_->findTitle(*pids_, applicationPid_, current_, [this] { return listedWindows(); });
    return windowListOf(describer_->frontToBack(), current_);
}

} // namespace

std::unique_ptr<Desktop> openX11Desktop() {
    return std::make_unique<XDesktop>();
}

} // namespace focusline::x11
