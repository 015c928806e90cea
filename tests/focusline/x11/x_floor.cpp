// The floors the focusline benchmark compares with, plain XCB clients of $DISPLAY that print
// nothing:
//   (no argument)  connects and makes one round trip (it asks for the input focus);
//   glance         connects, interns _NET_CLIENT_LIST and _NET_WM_NAME, reads the root's
//                  _NET_CLIENT_LIST, then asks, in one round, for the first 512 bytes of
//                  _NET_WM_NAME and WM_NAME of every window listed: the least any client
//                  must ask to learn that those windows have no title.
// Exit status 0 when every step was answered.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

bool glance(xcb_connection_t* c) {
    auto root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto listCookie = xcb_intern_atom(c, 1, 16, "_NET_CLIENT_LIST");
    auto nameAtom = intern(c, "_NET_WM_NAME");
    auto* listAtom = xcb_intern_atom_reply(c, listCookie, nullptr);
    if (listAtom == nullptr) {
        return false;
    }
    auto* list = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, listAtom->atom, XCB_ATOM_WINDOW, 0, 65536), nullptr);
    std::free(listAtom);
    if (list == nullptr) {
        return false;
    }
    std::vector<xcb_window_t> windows(
        static_cast<std::size_t>(xcb_get_property_value_length(list)) / 4);
    std::memcpy(windows.data(), xcb_get_property_value(list), windows.size() * 4);
    std::free(list);
    std::vector<xcb_get_property_cookie_t> cookies;
    for (auto window : windows) {
        cookies.push_back(
            xcb_get_property(c, 0, window, nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 128));
        cookies.push_back(
            xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 128));
    }
    for (auto cookie : cookies) {
        std::free(xcb_get_property_reply(c, cookie, nullptr));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    auto* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "glance") == 0) {
        return glance(c) ? 0 : 1;
    }
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    bool answered = focus != nullptr;
    std::free(focus);
    return answered ? 0 : 1;
}
