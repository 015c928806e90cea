// A small X client for the end-to-end tests: it makes top-level windows carrying exactly the
// properties a test names, maps them, optionally has the window manager activate one, prints
// "ready" and the window ids once the desktop shows them, and keeps them until it is stopped.
//
// Arguments, read in order:
//   window                     starts a new window (the ones after it describe it)
//   prop=NAME:TYPE:8:HEX[*N]   a format-8 property: the bytes given in hex, repeated N times
//   prop=NAME:TYPE:32:V,V,...  a format-32 property: numbers or atom names; V+N stands for N
//                              values counting up from V
//   unmapped                   leaves the window unmapped
//   active                     asks the window manager to activate this window
//   raised                     with active: also waits until the server stacks the window's
//                              frame above the frames of the fixture's other windows
//   first                      asks the window manager to activate this window before those
//                              marked active, and waits until it is active and its frame
//                              stacked above the others
//   fullscreen                 asks the window manager to make this window fullscreen, once
//                              the windows are managed, and waits until it says so
//   gone                       creates the window and destroys it at once (its id stays known)
//   focused                    gives this window the input focus once it is mapped (on a
//                              desktop without a window manager, which would move it)
//   root-prop=...              like prop=, on the root window
//                              (in format-32 values, @I is window I's id, @root the root
//                              window's and @pid this process's id)
//   managed                    waits until every mapped window is in the client list
//   churn                      once ready, makes and destroys windows of its own over and over
//                              (untitled, declining the input focus, so never made active)
//   await-manager              first waits until a window manager takes new windows (for a
//                              desktop whose manager was started without the test suite's
//                              WindowManager, which waits for that itself)
//   fork                       forks once connected, before anything else: the parent leaves
//                              at once, and the child goes on with the connection (@pid is
//                              then the child's id)
//
// Standard output: "ready ID ID ... pid=PID" (hex window ids, in the order given, and the id
// of the process that keeps them), or "failed WHY".

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct Property {
    bool onRoot = false;
    std::string name;
    std::string type;
    int format = 8;
    std::string bytes;              // format 8
    std::vector<std::string> items; // format 32, resolved once the windows exist
};

struct Window {
    std::vector<Property> properties;
    bool mapped = true;
    bool active = false;
    bool raised = false;
    bool first = false;
    bool fullscreen = false;
    bool gone = false;
    bool focused = false;
    xcb_window_t id = XCB_NONE;
};

[[noreturn]] void fail(const std::string& why) {
    std::printf("failed %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

std::vector<std::string> split(std::string_view text, char separator, std::size_t most = 0) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (most == 0 || parts.size() + 1 < most) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            break;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        fail("odd hex");
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

Property parseProperty(std::string_view text, bool onRoot) {
    auto parts = split(text, ':', 4);
    if (parts.size() != 4) {
        fail("bad property " + std::string(text));
    }
    Property property{onRoot, parts[0], parts[1], std::stoi(parts[2]), {}, {}};
    if (property.format == 8) {
        auto value = split(parts[3], '*');
        std::string piece = fromHex(value[0]);
        long times = value.size() > 1 ? std::stol(value[1]) : 1;
        for (long i = 0; i < times; ++i) {
            property.bytes += piece;
        }
    } else if (property.format == 32) {
        if (!parts[3].empty()) {
            property.items = split(parts[3], ',');
        }
    } else {
        fail("format must be 8 or 32");
    }
    return property;
}

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (reply == nullptr) {
        fail("cannot intern " + name);
    }
    auto atom = reply->atom;
    std::free(reply);
    return atom;
}

std::uint32_t itemValue(xcb_connection_t* c, const std::string& item,
                        const std::vector<Window>& windows) {
    if (item == "@pid") {
        return static_cast<std::uint32_t>(getpid());
    }
    if (item == "@root") {
        return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    }
    if (item.starts_with('@')) {
        auto index = std::stoul(item.substr(1));
        if (index >= windows.size()) {
            fail("no window " + item);
        }
        return windows[index].id;
    }
    if (!item.empty() && (std::isdigit(static_cast<unsigned char>(item[0])) != 0)) {
        return static_cast<std::uint32_t>(std::stoul(item, nullptr, 0));
    }
    return intern(c, item);
}

// Large values go out in pieces appended one after the other, so no single request needs
// the BIG-REQUESTS extension.
void setProperty(xcb_connection_t* c, xcb_window_t window, const Property& property,
                 const std::vector<Window>& windows) {
    auto name = intern(c, property.name);
    auto type = intern(c, property.type);
    if (property.format == 8) {
        constexpr std::size_t piece = 128 * 1024;
        std::size_t offset = 0;
        std::uint8_t mode = XCB_PROP_MODE_REPLACE;
        do {
            auto length = std::min(piece, property.bytes.size() - offset);
            xcb_change_property(c, mode, window, name, type, 8, static_cast<std::uint32_t>(length),
                                property.bytes.data() + offset);
            offset += length;
            mode = XCB_PROP_MODE_APPEND;
        } while (offset < property.bytes.size());
        return;
    }
    std::vector<std::uint32_t> values;
    for (const auto& item : property.items) {
        auto run = item.find('+');
        if (run == std::string::npos) {
            values.push_back(itemValue(c, item, windows));
            continue;
        }
        auto first = itemValue(c, item.substr(0, run), windows);
        for (unsigned long i = 0, count = std::stoul(item.substr(run + 1)); i < count; ++i) {
            values.push_back(first + static_cast<std::uint32_t>(i));
        }
    }
    constexpr std::size_t piece = 32 * 1024;
    std::size_t offset = 0;
    std::uint8_t mode = XCB_PROP_MODE_REPLACE;
    do {
        auto length = std::min(piece, values.size() - offset);
        xcb_change_property(c, mode, window, name, type, 32, static_cast<std::uint32_t>(length),
                            values.data() + offset);
        offset += length;
        mode = XCB_PROP_MODE_APPEND;
    } while (offset < values.size());
}

std::vector<std::uint32_t> rootList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t name) {
    auto cookie = xcb_get_property(c, 0, root, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    auto* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::vector<std::uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Asks the window manager, as a pager would, to activate the window.
void requestActivation(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = intern(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // source: a pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The client list, which every manager keeps (xfwm4 has no stacking list while it manages a
// single window).
bool allManaged(xcb_connection_t* c, xcb_window_t root, const std::vector<Window>& windows) {
    auto clients = rootList(c, root, intern(c, "_NET_CLIENT_LIST"));
    for (const auto& window : windows) {
        if (window.mapped && !window.gone && !contains(clients, window.id)) {
            return false;
        }
    }
    return true;
}

// How long the window manager may take to manage and activate windows. It answers in
// milliseconds on an idle machine; on a small, loaded one (or for a window with a title of
// megabytes) it can take seconds, so only a manager that does not work reaches this.
constexpr auto managerPatience = std::chrono::seconds(60);

// A window manager announces itself a moment before it takes new windows, and a window mapped
// in that moment stays unmanaged. So a probe window is mapped (and mapped again) until the
// manager takes it, and destroyed before the real windows are made. (The probe window may be
// left named as the active window.)
void awaitManager(xcb_connection_t* c, xcb_screen_t* screen) {
    auto probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    auto stacking = intern(c, "_NET_CLIENT_LIST");
    auto deadline = std::chrono::steady_clock::now() + managerPatience;
    while (!contains(rootList(c, screen->root, stacking), probe)) {
        if (std::chrono::steady_clock::now() > deadline) {
            fail("no window manager takes windows");
        }
        xcb_unmap_window(c, probe);
        xcb_map_window(c, probe);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xcb_destroy_window(c, probe);
    // Wait until the manager has let the probe go, so it is not in any list the test reads.
    while (contains(rootList(c, screen->root, stacking), probe)) {
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the window manager keeps a destroyed window");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Until the server goes away: a window is made and mapped every millisecond or so, and the
// oldest of the few alive destroyed, so windows come and go while a program reads the desktop.
void churn(xcb_connection_t* c, xcb_screen_t* screen) {
    auto hints = intern(c, "WM_HINTS");
    // WM_HINTS with the input hint set to False.
    const std::uint32_t noFocus[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
    std::deque<xcb_window_t> alive;
    while (xcb_connection_has_error(c) == 0) {
        auto window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 100, 60, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, hints, hints, 32, 9, noFocus);
        xcb_map_window(c, window);
        alive.push_back(window);
        if (alive.size() > 24) {
            xcb_destroy_window(c, alive.front());
            alive.pop_front();
        }
        xcb_flush(c);
        while (auto* event = xcb_poll_for_event(c)) {
            std::free(event);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
}

bool activeAsAsked(xcb_connection_t* c, xcb_window_t root, const std::vector<Window>& windows) {
    auto active = rootList(c, root, intern(c, "_NET_ACTIVE_WINDOW"));
    for (const auto& window : windows) {
        if (window.active && (active.empty() || active[0] != window.id)) {
            return false;
        }
    }
    return true;
}

// The root's child (a frame, or the window itself) that holds the window; none when gone.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    while (window != XCB_NONE) {
        auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (reply == nullptr) {
            return XCB_NONE;
        }
        auto parent = reply->parent;
        std::free(reply);
        if (parent == root) {
            return window;
        }
        window = parent;
    }
    return XCB_NONE;
}

// Whether the server stacks the frame of every window that is to be raised (marked so by
// `member`) above the frames of all the other mapped windows.
bool raisedAsAsked(xcb_connection_t* c, xcb_window_t root, const std::vector<Window>& windows,
                   bool Window::*member = &Window::raised) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree == nullptr) {
        return false;
    }
    const auto* children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> order(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    auto position = [&](xcb_window_t window) {
        auto top = topLevelOf(c, root, window);
        return std::find(order.begin(), order.end(), top) - order.begin();
    };
    for (const auto& raised : windows) {
        if (!(raised.*member)) {
            continue;
        }
        for (const auto& other : windows) {
            if (&other != &raised && other.mapped && !other.gone &&
                position(other.id) >= position(raised.id)) {
                return false;
            }
        }
    }
    return true;
}

// Asks the window manager, as a pager would, to add a state to the window.
void requestState(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, const char* state) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = intern(c, "_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = intern(c, state);
    event.data.data32[3] = 2; // source: a pager
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

bool fullscreenAsAsked(xcb_connection_t* c, const std::vector<Window>& windows) {
    auto fullscreen = intern(c, "_NET_WM_STATE_FULLSCREEN");
    for (const auto& window : windows) {
        if (window.fullscreen &&
            !contains(rootList(c, window.id, intern(c, "_NET_WM_STATE")), fullscreen)) {
            return false;
        }
    }
    return true;
}

// The windows marked first are activated, and their frames raised, before anything else.
void activateFirst(xcb_connection_t* c, xcb_window_t root, const std::vector<Window>& windows,
                   std::chrono::steady_clock::time_point deadline) {
    std::vector<Window> first;
    for (const auto& window : windows) {
        if (window.first) {
            first.push_back(window);
            first.back().active = true;
        }
    }
    if (first.empty()) {
        return;
    }
    while (!allManaged(c, root, windows) || !activeAsAsked(c, root, first) ||
           !raisedAsAsked(c, root, windows, &Window::first)) {
        if (std::chrono::steady_clock::now() > deadline) {
            fail("the window manager did not activate the first windows");
        }
        if (allManaged(c, root, windows)) {
            for (const auto& window : first) {
                requestActivation(c, root, window.id);
            }
            xcb_flush(c);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Window> windows;
    std::vector<Property> rootProperties;
    bool managed = false;
    bool awaitsManager = false;
    bool churns = false;
    bool forks = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "window") {
            windows.emplace_back();
        } else if (arg == "managed") {
            managed = true;
        } else if (arg == "churn") {
            churns = true;
        } else if (arg == "await-manager") {
            awaitsManager = true;
        } else if (arg == "fork") {
            forks = true;
        } else if (arg.starts_with("root-prop=")) {
            rootProperties.push_back(parseProperty(arg.substr(10), true));
        } else if (windows.empty()) {
            fail("window options before the first window: " + std::string(arg));
        } else if (arg.starts_with("prop=")) {
            windows.back().properties.push_back(parseProperty(arg.substr(5), false));
        } else if (arg == "unmapped") {
            windows.back().mapped = false;
        } else if (arg == "active") {
            windows.back().active = true;
        } else if (arg == "raised") {
            windows.back().raised = true;
        } else if (arg == "first") {
            windows.back().first = true;
        } else if (arg == "fullscreen") {
            windows.back().fullscreen = true;
        } else if (arg == "gone") {
            windows.back().gone = true;
        } else if (arg == "focused") {
            windows.back().focused = true;
        } else {
            fail("unknown argument " + std::string(arg));
        }
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        fail("cannot connect");
    }
    if (forks) {
        std::fflush(stdout);
        auto child = fork();
        if (child < 0) {
            fail("cannot fork");
        }
        if (child > 0) {
            _exit(0); // without closing the connection the child goes on with
        }
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    bool wantsActive = std::any_of(windows.begin(), windows.end(),
                                   [](const Window& window) { return window.active; });
    bool wantsFullscreen = std::any_of(windows.begin(), windows.end(),
                                       [](const Window& window) { return window.fullscreen; });
    bool wantsRaised = std::any_of(windows.begin(), windows.end(),
                                   [](const Window& window) { return window.raised; });
    if (awaitsManager) {
        awaitManager(c, screen);
    }
    std::int16_t offset = 0;
    // A background: XWayland shows a window only once it has content to show.
    const std::uint32_t background = screen->white_pixel;
    for (auto& window : windows) {
        window.id = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window.id, screen->root, offset, offset, 200,
                          120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, &background);
        offset = static_cast<std::int16_t>(offset + 20);
    }
    for (auto& window : windows) {
        for (const auto& property : window.properties) {
            setProperty(c, window.id, property, windows);
        }
        if (window.gone) {
            xcb_destroy_window(c, window.id);
        } else if (window.mapped) {
            xcb_map_window(c, window.id);
        }
    }
    for (const auto& property : rootProperties) {
        setProperty(c, screen->root, property, windows);
    }
    for (const auto& window : windows) {
        if (window.focused) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window.id, XCB_CURRENT_TIME);
        }
    }
    // A round trip: everything above is done before "ready" is printed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    auto deadline = std::chrono::steady_clock::now() + managerPatience;
    activateFirst(c, screen->root, windows, deadline);
    auto nextRequest = std::chrono::steady_clock::now();
    for (;;) {
        bool taken =
            !(managed || wantsActive || wantsFullscreen) || allManaged(c, screen->root, windows);
        if (taken && activeAsAsked(c, screen->root, windows) &&
            (!wantsFullscreen || fullscreenAsAsked(c, windows)) &&
            (!wantsRaised || raisedAsAsked(c, screen->root, windows))) {
            break;
        }
        auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            auto clients = rootList(c, screen->root, intern(c, "_NET_CLIENT_LIST_STACKING"));
            auto active = rootList(c, screen->root, intern(c, "_NET_ACTIVE_WINDOW"));
            std::string state = "clients";
            for (auto id : clients) {
                state += " " + std::to_string(id);
            }
            state += "; active";
            for (auto id : active) {
                state += " " + std::to_string(id);
            }
            fail("the window manager did not take the windows: " + state);
        }
        // Activation is asked for once the manager has taken the windows, so a window it
        // focuses on mapping cannot take the focus back afterwards; and asked again while it
        // has not happened, since a manager busy with the mapping may pass over the request.
        if (taken && (wantsActive || wantsFullscreen) && now >= nextRequest) {
            for (const auto& window : windows) {
                if (window.fullscreen) {
                    requestState(c, screen->root, window.id, "_NET_WM_STATE_FULLSCREEN");
                }
                if (window.active) {
                    requestActivation(c, screen->root, window.id);
                }
            }
            xcb_flush(c);
            nextRequest = now + std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::string ready = "ready";
    for (const auto& window : windows) {
        char id[16];
        std::snprintf(id, sizeof id, " 0x%x", window.id);
        ready += id;
    }
    ready += " pid=" + std::to_string(getpid());
    std::printf("%s\n", ready.c_str());
    std::fflush(stdout);

    if (churns) {
        churn(c, screen);
    }
    // Keep the windows until the test stops this process or the server goes away.
    while (auto* event = xcb_wait_for_event(c)) {
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
