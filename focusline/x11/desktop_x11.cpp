// The desktop as an X11 server and its EWMH window manager describe it. The frontmost
// application is the client that owns the root window's _NET_ACTIVE_WINDOW; the window list is
// _NET_CLIENT_LIST_STACKING read from its end. Each step sends its requests for all windows
// before it awaits any reply, so a run costs a handful of round trips however many windows
// there are.

#include "desktop.hpp"
#include "focus.hpp"
#include "text.hpp"
#include "x11_client_linux.hpp"
#include "x11_windows.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace focusline {
namespace {

using namespace x11;

// How much of a text property is read: far more than the 500 characters a title shows, so an
// enormous title is cut here rather than refused, and no client can make the run hold more
// than this for any of its windows.
constexpr std::uint32_t textWords = 256 * 1024; // 1 MiB
constexpr std::uint32_t listWords = 64 * 1024;  // atoms or windows in a list property

// Windows described in the first round, and how much larger each further round gets.
constexpr std::size_t firstBatch = 8;
constexpr std::size_t batchGrowth = 8;

// The atoms compared against; interned only if they exist, since a property or a type named
// by an atom nobody has interned cannot be on any window.
enum Atom : std::size_t {
    netActiveWindow,
    netClientListStacking,
    netCurrentDesktop,
    netWmDesktop,
    netWmState,
    netWmStateHidden,
    netWmStateAbove,
    netWmStateBelow,
    netWmWindowType,
    netWmName,
    netWmPid,
    utf8String,
    compoundText,
    firstWindowType,
};

struct KindName {
    WindowKind kind;
    const char* name;
};

constexpr std::array windowTypes{
    KindName{WindowKind::normal, "_NET_WM_WINDOW_TYPE_NORMAL"},
    KindName{WindowKind::dialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
    KindName{WindowKind::desktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
    KindName{WindowKind::dock, "_NET_WM_WINDOW_TYPE_DOCK"},
    KindName{WindowKind::toolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
    KindName{WindowKind::menu, "_NET_WM_WINDOW_TYPE_MENU"},
    KindName{WindowKind::utility, "_NET_WM_WINDOW_TYPE_UTILITY"},
    KindName{WindowKind::splash, "_NET_WM_WINDOW_TYPE_SPLASH"},
    KindName{WindowKind::dropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
    KindName{WindowKind::popupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
    KindName{WindowKind::tooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
    KindName{WindowKind::notification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
    KindName{WindowKind::combo, "_NET_WM_WINDOW_TYPE_COMBO"},
    KindName{WindowKind::dragAndDrop, "_NET_WM_WINDOW_TYPE_DND"},
};

constexpr std::array<const char*, firstWindowType> atomNames{
    "_NET_ACTIVE_WINDOW",   "_NET_CLIENT_LIST_STACKING",
    "_NET_CURRENT_DESKTOP", "_NET_WM_DESKTOP",
    "_NET_WM_STATE",        "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",  "_NET_WM_STATE_BELOW",
    "_NET_WM_WINDOW_TYPE",  "_NET_WM_NAME",
    "_NET_WM_PID",          "UTF8_STRING",
    "COMPOUND_TEXT",
};

constexpr std::size_t atomCount = firstWindowType + windowTypes.size();
using Atoms = std::array<xcb_atom_t, atomCount>;

std::optional<std::string> executablePath(std::int32_t pid) {
    auto link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    for (;;) {
        auto length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return fromUtf8(target);
        }
        target.resize(target.size() * 2);
    }
}

// The application behind the active window. Its name and process id were fetched when it was
// found; the executable's path is read when asked for. There is no bundle on this platform.
class XApplication final : public Application {
public:
    XApplication(std::optional<std::string> className, std::optional<std::int32_t> pid)
        : className_(std::move(className)), pid_(pid) {}

    std::optional<std::string> localizedName() override { return className_; }
    std::optional<FileUrl> bundleURL() override { return std::nullopt; }
    std::optional<FileUrl> executableURL() override {
        auto path = pid_ ? executablePath(*pid_) : std::nullopt;
        if (!path) {
            return std::nullopt;
        }
        auto file = path->substr(path->rfind('/') + 1);
        return FileUrl{*path, file.substr(0, file.rfind('.'))};
    }
    std::int32_t processIdentifier() override { return pid_.value_or(unknownProcess); }

private:
    std::optional<std::string> className_;
    std::optional<std::int32_t> pid_;
};

// What is asked about one window that may hold the title, all of it sent before any reply is
// awaited; its title comes later, and only when it can matter. _NET_WM_PID is asked only
// where the server could not tell the owner's pid.
struct DetailRequests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t type;
    std::optional<xcb_get_property_cookie_t> netPid;
};

using Facts = std::vector<std::optional<XWindowFacts>>;

class XDesktop final : public Desktop {
public:
    std::unique_ptr<Application> frontmostApplication() override;
    WindowList copyWindowInfo() override;

private:
    void internAtoms();
    DetailRequests askDetails(xcb_window_t window, bool pidKnown) const;
    std::optional<XWindowFacts> awaitDetails(DetailRequests& requests,
                                             std::optional<std::int64_t> pid) const;
    std::optional<std::string> decodeCompoundText(std::string_view bytes) const;
    template <typename Take>
    void readText(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                  xcb_atom_t name, Facts& facts, Take take) const;
    void readTitles(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                    Facts& facts, std::optional<std::uint32_t> current) const;
    // Describes the windows at the positions `part`; whether one of them holds the title.
    bool describe(const std::vector<xcb_window_t>& windows, const std::vector<std::size_t>& part,
                  const ClientPids& pids, Facts& facts, std::optional<std::uint32_t> current) const;

    Connection connection_;
    Atoms atoms_{};
    XAtoms known_; // the atoms the property readers compare against
    // Read with the active window, for the window list.
    std::int32_t applicationPid_ = unknownProcess;
    std::optional<std::vector<xcb_window_t>> stacking_;
    std::optional<std::uint32_t> current_;
    std::optional<ClientPids> pids_;
};

void XDesktop::internAtoms() {
    auto* c = connection_.xcb();
    xcb_prefetch_extension_data(c, &xcb_res_id);
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    for (std::size_t i = 0; i < atomCount; ++i) {
        std::string_view name =
            i < firstWindowType ? atomNames[i] : windowTypes[i - firstWindowType].name;
        cookies[i] = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
    }
    for (std::size_t i = 0; i < atomCount; ++i) {
        auto reply = await<xcb_intern_atom_reply_t>(c, cookies[i], xcb_intern_atom_reply);
        atoms_[i] = reply ? reply->atom : XCB_NONE;
    }
    known_.utf8String = atoms_[utf8String];
    known_.compoundText = atoms_[compoundText];
    known_.stateHidden = atoms_[netWmStateHidden];
    known_.stateAbove = atoms_[netWmStateAbove];
    known_.stateBelow = atoms_[netWmStateBelow];
    for (std::size_t i = 0; i < windowTypes.size(); ++i) {
        known_.kinds.push_back({atoms_[firstWindowType + i], windowTypes[i].kind});
    }
}

// The root's window list and current desktop are read in the same round as the active window,
// and the owners of all listed windows in the same round as the active window's details, so
// the window list later costs only the rounds that describe windows.
std::unique_ptr<Application> XDesktop::frontmostApplication() {
    if (!connection_.usable()) {
        return nullptr;
    }
    internAtoms();
    if (atoms_[netActiveWindow] == XCB_NONE) {
        return nullptr;
    }
    auto* c = connection_.xcb();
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

DetailRequests XDesktop::askDetails(xcb_window_t window, bool pidKnown) const {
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

std::optional<XWindowFacts> XDesktop::awaitDetails(DetailRequests& requests,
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
    return factsOf(properties, pid, known_);
}

std::optional<std::string> XDesktop::decodeCompoundText(std::string_view bytes) const {
    return connection_.decodeCompoundText(bytes, atoms_[compoundText]);
}

// Reads a text property of the windows at the positions `part`, in one round, handing each
// reply to `take`; a window found gone is left out.
template <typename Take>
void XDesktop::readText(const std::vector<xcb_window_t>& windows,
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
void XDesktop::readTitles(const std::vector<xcb_window_t>& windows,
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
                 window.netWmName = netWmNameOf(property, known_);
             });
    std::erase_if(titled, [&](std::size_t i) { return !facts[i] || facts[i]->netWmName; });
    readText(windows, titled, XCB_ATOM_WM_NAME, facts,
             [&](XWindowFacts& window, const XProperty& property) {
                 window.wmName = wmNameOf(property, known_, [this](std::string_view bytes) {
                     return decodeCompoundText(bytes);
                 });
             });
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
    std::size_t batch = firstBatch;
    for (std::size_t start = 0; start < candidates.size(); start += batch, batch *= batchGrowth) {
        std::vector<std::size_t> part(candidates.begin() + static_cast<std::ptrdiff_t>(start),
                                      candidates.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                               candidates.size(), start + batch)));
        if (describe(windows, part, pids, facts, current)) {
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

bool XDesktop::describe(const std::vector<xcb_window_t>& windows,
                        const std::vector<std::size_t>& part, const ClientPids& pids, Facts& facts,
                        std::optional<std::uint32_t> current) const {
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

} // namespace

std::unique_ptr<Desktop> openDesktop() {
    return std::make_unique<XDesktop>();
}

} // namespace focusline
