// The desktop as an X11 server and its EWMH window manager describe it. The frontmost
// application is the client that owns the root window's _NET_ACTIVE_WINDOW; the window list is
// _NET_CLIENT_LIST_STACKING read from its end. Requests go out through XCB for all windows at
// once before any reply is awaited, so a run costs a handful of round trips however many
// windows there are. Xlib shares the connection only to decode COMPOUND_TEXT titles.

#include "desktop.hpp"
#include "text.hpp"
#include "x11_windows.hpp"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace focusline {
namespace {

// How much of a text property is read: far more than the 500 characters a title shows, so an
// enormous title is cut here rather than refused, and a foreign client cannot make the run
// hold megabytes for each of its windows.
constexpr std::uint32_t textWords = 256 * 1024; // 1 MiB
constexpr std::uint32_t listWords = 64 * 1024;  // atoms or windows in a list property

template <typename T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// The atoms the backend compares against; interned only if they exist, since a property
// named by an atom nobody has interned cannot be on any window.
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

// Xlib's default handlers print, and its I/O error path ends the process; this program writes
// its line whatever happens to the connection, and nothing else.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}
int ignoreIoError(Display*) {
    return 0;
}
void stayAlive(Display*, void*) {}

// A client connection shared by XCB (every request) and Xlib (text decoding).
class Connection {
public:
    Connection() {
        XSetErrorHandler(ignoreError);
        XSetIOErrorHandler(ignoreIoError);
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            return;
        }
        XSetIOErrorExitHandler(display_, stayAlive, nullptr);
        XSetEventQueueOwner(display_, XCBOwnsEventQueue);
        xcb_ = XGetXCBConnection(display_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
    }
    ~Connection() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool usable() const { return xcb_ != nullptr && xcb_connection_has_error(xcb_) == 0; }
    xcb_connection_t* xcb() const { return xcb_; }
    Display* display() const { return display_; }
    xcb_window_t root() const { return root_; }

private:
    Display* display_ = nullptr;
    xcb_connection_t* xcb_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

// A reply, or nothing when the request failed. `gone` is set when it failed because the
// window no longer exists.
template <typename R, typename Cookie, typename Await>
Reply<R> await(xcb_connection_t* c, Cookie cookie, Await reply, bool* gone = nullptr) {
    xcb_generic_error_t* error = nullptr;
    Reply<R> result(reply(c, cookie, &error));
    if (error != nullptr) {
        if (gone != nullptr && error->error_code == XCB_WINDOW) {
            *gone = true;
        }
        std::free(error);
        return nullptr;
    }
    return result;
}

using PropertyReply = Reply<xcb_get_property_reply_t>;

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      std::uint32_t words) {
    return xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, words);
}

PropertyReply awaitProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie,
                            bool* gone = nullptr) {
    return await<xcb_get_property_reply_t>(c, cookie, xcb_get_property_reply, gone);
}

// The property's 32-bit items when it has the expected type; nothing otherwise, so a foreign
// client's bogus property reads as absent.
std::optional<std::vector<std::uint32_t>> items32(const xcb_get_property_reply_t* reply,
                                                  xcb_atom_t type) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->type != type || reply->format != 32) {
        return std::nullopt;
    }
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
    return std::vector<std::uint32_t>(first, first + count);
}

std::optional<std::uint32_t> item32(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
    auto items = items32(reply, type);
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return items->front();
}

std::optional<std::string_view> bytes8(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->type == XCB_NONE || reply->format != 8) {
        return std::nullopt;
    }
    return std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
                            static_cast<std::size_t>(xcb_get_property_value_length(reply)));
}

bool contains(const std::vector<std::uint32_t>& items, xcb_atom_t atom) {
    return atom != XCB_NONE && std::find(items.begin(), items.end(), atom) != items.end();
}

// The process id of the client that owns `window`, as the server itself knows it (X-Resource),
// falling back on the _NET_WM_PID the client set.
class PidQuery {
public:
    PidQuery(xcb_connection_t* c, xcb_window_t window, bool withResourceExtension,
             xcb_atom_t netWmPid)
        : c_(c) {
        if (withResourceExtension) {
            xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            resource_ = xcb_res_query_client_ids(c, 1, &spec);
        }
        if (netWmPid != XCB_NONE) {
            property_ = askProperty(c, window, netWmPid, 1);
        }
    }

    std::optional<std::int64_t> await(bool* gone) {
        std::optional<std::int64_t> pid;
        if (resource_) {
            pid = fromResource(focusline::await<xcb_res_query_client_ids_reply_t>(
                c_, *resource_, xcb_res_query_client_ids_reply, gone));
        }
        if (property_) {
            auto reply = awaitProperty(c_, *property_, gone);
            if (!pid) {
                pid = item32(reply.get(), XCB_ATOM_CARDINAL);
            }
        }
        return pid;
    }

private:
    static std::optional<std::int64_t>
    fromResource(const Reply<xcb_res_query_client_ids_reply_t>& reply) {
        if (!reply) {
            return std::nullopt;
        }
        auto ids = xcb_res_query_client_ids_ids_iterator(reply.get());
        for (; ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
            if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
                xcb_res_client_id_value_value_length(ids.data) == 1) {
                return *xcb_res_client_id_value_value(ids.data);
            }
        }
        return std::nullopt;
    }

    xcb_connection_t* c_;
    std::optional<xcb_res_query_client_ids_cookie_t> resource_;
    std::optional<xcb_get_property_cookie_t> property_;
};

// The class part of WM_CLASS: the second of its two NUL-ended strings.
std::optional<std::string> classPart(const xcb_get_property_reply_t* reply) {
    auto bytes = bytes8(reply);
    if (!bytes || reply->type != XCB_ATOM_STRING) {
        return std::nullopt;
    }
    auto end = bytes->find('\0');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    auto rest = bytes->substr(end + 1);
    if (rest.empty()) {
        return std::nullopt;
    }
    return fromLatin1(rest.substr(0, rest.find('\0')));
}

// The application behind the active window. Its facts were fetched in one round trip when it
// was found; only the executable's path is read when asked for.
class XApplication final : public Application {
public:
    XApplication(std::optional<std::string> className, std::optional<std::int32_t> pid)
        : className_(std::move(className)), pid_(pid) {}

    std::optional<std::string> localizedName() override { return className_; }
    std::optional<FileUrl> bundleURL() override { return std::nullopt; }
    std::optional<FileUrl> executableURL() override {
        if (!pid_) {
            return std::nullopt;
        }
        auto link = "/proc/" + std::to_string(*pid_) + "/exe";
        std::string target(4096, '\0');
        for (;;) {
            auto length = ::readlink(link.c_str(), target.data(), target.size());
            if (length < 0) {
                return std::nullopt;
            }
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        auto path = fromUtf8(target);
        auto slash = path.rfind('/');
        auto file = slash == std::string::npos ? path : path.substr(slash + 1);
        return FileUrl{path, file.substr(0, file.rfind('.'))};
    }
    // Never a process's id, so an application whose process is unknown owns no window.
    std::int32_t processIdentifier() override { return pid_.value_or(-1); }

private:
    std::optional<std::string> className_;
    std::optional<std::int32_t> pid_;
};

// Everything asked of one window of the stacking list, sent before any reply is awaited.
struct WindowRequests {
    WindowRequests(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms, bool resource)
        : attributes(xcb_get_window_attributes(c, window)),
          state(askProperty(c, window, atoms[netWmState], listWords)),
          desktop(askProperty(c, window, atoms[netWmDesktop], 1)),
          type(askProperty(c, window, atoms[netWmWindowType], listWords)),
          netName(askProperty(c, window, atoms[netWmName], textWords)),
          name(askProperty(c, window, XCB_ATOM_WM_NAME, textWords)),
          pid(c, window, resource, atoms[netWmPid]) {}

    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t desktop;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    PidQuery pid;
};

class XDesktop final : public Desktop {
public:
    std::unique_ptr<Application> frontmostApplication() override;
    WindowList copyWindowInfo() override;

private:
    bool internAtoms();
    std::optional<XWindowFacts> collect(WindowRequests& requests);
    std::optional<WindowKind> kindOf(const xcb_get_property_reply_t* reply) const;
    std::optional<std::string> decodedWmName(const xcb_get_property_reply_t* reply) const;

    Connection connection_;
    Atoms atoms_{};
    bool resource_ = false;
};

bool XDesktop::internAtoms() {
    auto* c = connection_.xcb();
    xcb_prefetch_extension_data(c, &xcb_res_id);
    std::array<xcb_intern_atom_cookie_t, atomCount> cookies{};
    auto nameOf = [](std::size_t i) {
        return i < firstWindowType ? atomNames[i] : windowTypes[i - firstWindowType].name;
    };
    for (std::size_t i = 0; i < atomCount; ++i) {
        std::string_view name = nameOf(i);
        cookies[i] = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data());
    }
    for (std::size_t i = 0; i < atomCount; ++i) {
        auto reply = await<xcb_intern_atom_reply_t>(c, cookies[i], xcb_intern_atom_reply);
        atoms_[i] = reply ? reply->atom : XCB_NONE;
    }
    const auto* extension = xcb_get_extension_data(c, &xcb_res_id);
    resource_ = extension != nullptr && extension->present != 0;
    return connection_.usable();
}

std::unique_ptr<Application> XDesktop::frontmostApplication() {
    if (!connection_.usable() || !internAtoms() || atoms_[netActiveWindow] == XCB_NONE) {
        return nullptr;
    }
    auto* c = connection_.xcb();
    auto activeReply =
        awaitProperty(c, askProperty(c, connection_.root(), atoms_[netActiveWindow], 1));
    auto active = item32(activeReply.get(), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_NONE) {
        return nullptr;
    }
    // Window managers may leave _NET_ACTIVE_WINDOW naming a window that is gone; the
    // attributes request tells, and a gone window has no application.
    auto attributes = xcb_get_window_attributes(c, *active);
    auto wmClass = askProperty(c, *active, XCB_ATOM_WM_CLASS, listWords);
    PidQuery pidQuery(c, *active, resource_, atoms_[netWmPid]);
    bool gone = false;
    auto exists = await<xcb_get_window_attributes_reply_t>(c, attributes,
                                                           xcb_get_window_attributes_reply, &gone);
    auto className = classPart(awaitProperty(c, wmClass, &gone).get());
    auto pid = pidQuery.await(&gone);
    if (!exists || gone) {
        return nullptr;
    }
    std::optional<std::int32_t> pid32;
    if (pid) {
        pid32 = exactInt32(*pid);
    }
    return std::make_unique<XApplication>(std::move(className), pid32);
}

std::optional<WindowKind> XDesktop::kindOf(const xcb_get_property_reply_t* reply) const {
    auto types = items32(reply, XCB_ATOM_ATOM);
    if (!types) {
        return std::nullopt;
    }
    // The first type listed that is known wins, as window managers read the list.
    for (auto type : *types) {
        for (std::size_t i = 0; i < windowTypes.size(); ++i) {
            if (type != XCB_NONE && type == atoms_[firstWindowType + i]) {
                return windowTypes[i].kind;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> XDesktop::decodedWmName(const xcb_get_property_reply_t* reply) const {
    auto bytes = bytes8(reply);
    if (!bytes) {
        return std::nullopt;
    }
    if (reply->type == XCB_ATOM_STRING) {
        return fromLatin1(*bytes);
    }
    if (reply->type == atoms_[utf8String]) {
        return fromUtf8(*bytes);
    }
    if (reply->type != atoms_[compoundText] || !connection_.usable()) {
        return std::nullopt;
    }
    std::string copy(*bytes);
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()), reply->type, 8,
                           copy.size()};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(connection_.display(), &property, &list, &count) < 0 ||
        list == nullptr) {
        return std::nullopt;
    }
    std::string decoded;
    for (int i = 0; i < count; ++i) {
        decoded += list[i];
    }
    XFreeStringList(list);
    return fromUtf8(decoded);
}

std::optional<XWindowFacts> XDesktop::collect(WindowRequests& requests) {
    auto* c = connection_.xcb();
    bool gone = false;
    auto attributes = await<xcb_get_window_attributes_reply_t>(
        c, requests.attributes, xcb_get_window_attributes_reply, &gone);
    auto state = awaitProperty(c, requests.state, &gone);
    auto desktop = awaitProperty(c, requests.desktop, &gone);
    auto type = awaitProperty(c, requests.type, &gone);
    auto netName = awaitProperty(c, requests.netName, &gone);
    auto name = awaitProperty(c, requests.name, &gone);
    auto pid = requests.pid.await(&gone);
    // A window destroyed while its requests were on their way answers some of them and not
    // the rest; it is left out whole.
    if (!attributes || gone) {
        return std::nullopt;
    }
    XWindowFacts facts;
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    if (auto states = items32(state.get(), XCB_ATOM_ATOM)) {
        facts.hidden = contains(*states, atoms_[netWmStateHidden]);
        facts.keptAbove = contains(*states, atoms_[netWmStateAbove]);
        facts.keptBelow = contains(*states, atoms_[netWmStateBelow]);
    }
    facts.desktop = item32(desktop.get(), XCB_ATOM_CARDINAL);
    facts.kind = kindOf(type.get());
    facts.pid = pid;
    if (auto utf8 = bytes8(netName.get());
        utf8 && atoms_[utf8String] != XCB_NONE && netName->type == atoms_[utf8String]) {
        facts.netWmName = std::string(*utf8);
    }
    facts.wmName = decodedWmName(name.get());
    return facts;
}

WindowList XDesktop::copyWindowInfo() {
    if (!connection_.usable() || atoms_[netClientListStacking] == XCB_NONE) {
        return std::nullopt;
    }
    auto* c = connection_.xcb();
    auto root = connection_.root();
    auto stackingCookie = askProperty(c, root, atoms_[netClientListStacking], listWords);
    auto currentCookie = askProperty(c, root, atoms_[netCurrentDesktop], 1);
    auto stacking = items32(awaitProperty(c, stackingCookie).get(), XCB_ATOM_WINDOW);
    auto current = item32(awaitProperty(c, currentCookie).get(), XCB_ATOM_CARDINAL);
    if (!stacking) {
        return std::nullopt;
    }
    std::vector<WindowRequests> requests;
    requests.reserve(stacking->size());
    for (auto window : *stacking) {
        requests.emplace_back(c, window, atoms_, resource_);
    }
    std::vector<XWindowFacts> windows;
    windows.reserve(requests.size());
    for (auto& request : requests) {
        if (auto facts = collect(request)) {
            windows.push_back(std::move(*facts));
        }
    }
    auto elements = windowListOf(windows, current);
    return WindowList(std::move(elements));
}

} // namespace

std::unique_ptr<Desktop> openDesktop() {
    return std::make_unique<XDesktop>();
}

} // namespace focusline
