#include "x_client.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

namespace handpulse::testing {
namespace {

// Sends one hierarchy change and waits for the server's verdict.
bool changeHierarchy(xcb_connection_t* connection, const std::vector<std::uint8_t>& change) {
    // The 1 is the number of changes in the buffer. The caller owns a returned error and must free
    // it.
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_input_xi_change_hierarchy_checked(
            connection, 1, reinterpret_cast<const xcb_input_hierarchy_change_t*>(change.data())));
    bool accepted = error == nullptr;
    std::free(error);
    return accepted;
}

// Copies the value's bytes as they lie in memory, so T must be a plain struct laid out as the
// protocol sends it.
template <typename T>
void append(std::vector<std::uint8_t>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

} // namespace

XClient::XClient(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        // XCB returns an object even for a failed connection, and the destructor does not run when
        // the constructor throws, so it is released here.
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    // Announces XInput 2.2 for this client; the reply itself is not needed.
    std::free(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
}

XClient::~XClient() {
    xcb_disconnect(connection_);
}

void XClient::grabServer() {
    std::free(xcb_request_check(connection_, xcb_grab_server_checked(connection_)));
}

void XClient::ungrabServer() {
    std::free(xcb_request_check(connection_, xcb_ungrab_server_checked(connection_)));
}

std::optional<std::uint16_t> XClient::addMaster(const std::string& name) {
    xcb_input_add_master_t add{};
    add.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    add.name_len = static_cast<std::uint16_t>(name.size());
    add.send_core = 1;
    add.enable = 1;
    // The length field counts four-byte words, padding included, while name_len keeps the real
    // size: "storm" takes 5 bytes, padded to 8, and with the 8-byte struct makes 4 words.
    std::size_t paddedName = (name.size() + 3) / 4 * 4;
    add.len = static_cast<std::uint16_t>((sizeof add + paddedName) / 4);
    std::vector<std::uint8_t> change;
    append(change, add);
    change.insert(change.end(), name.begin(), name.end());
    change.resize(sizeof add + paddedName, 0);
    if (!changeHierarchy(connection_, change)) {
        return std::nullopt;
    }

    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
    std::optional<std::uint16_t> pointer;
    // The request returns no id, so the new pointer is looked up by the name the server gives it.
    // If several masters share the name, the last one listed wins.
    const std::string wanted = name + " pointer";
    for (auto infos = xcb_input_xi_query_device_infos_iterator(reply); reply && infos.rem > 0;
         xcb_input_xi_device_info_next(&infos)) {
        // The name in the reply has no terminating zero, so its length must be passed.
        std::string found(
            xcb_input_xi_device_info_name(infos.data),
            static_cast<std::size_t>(xcb_input_xi_device_info_name_length(infos.data)));
        if (found == wanted) {
            pointer = infos.data->deviceid;
        }
    }
    std::free(reply);
    return pointer;
}

bool XClient::removeMaster(std::uint16_t pointer) {
    xcb_input_remove_master_t remove{};
    remove.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER;
    remove.len = sizeof remove / 4;
    remove.deviceid = pointer;
    // Devices attached to the removed pair are left floating, so no master to return them to is
    // named.
    remove.return_mode = XCB_INPUT_CHANGE_MODE_FLOAT;
    std::vector<std::uint8_t> change;
    append(change, remove);
    return changeHierarchy(connection_, change);
}

bool XClient::warpPointerBy(std::int16_t dx, std::int16_t dy) {
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_warp_pointer_checked(connection_, XCB_WINDOW_NONE, XCB_WINDOW_NONE, 0, 0,
                                              0, 0, dx, dy));
    bool accepted = error == nullptr;
    std::free(error);
    return accepted;
}

bool XClient::pressKey(std::uint8_t keycode) {
    bool accepted = true;
    for (std::uint8_t type : {std::uint8_t{XCB_KEY_PRESS}, std::uint8_t{XCB_KEY_RELEASE}}) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_test_fake_input_checked(connection_, type, keycode, XCB_CURRENT_TIME,
                                                     XCB_WINDOW_NONE, 0, 0, 0));
        accepted = accepted && error == nullptr;
        std::free(error);
    }
    return accepted;
}

} // namespace handpulse::testing
