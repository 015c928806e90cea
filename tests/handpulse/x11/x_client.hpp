#pragma once

// A client of the test's own on an X server, for what xdotool cannot do: holding the server
// grabbed, adding and removing master devices (each with its XTEST devices), which sends every
// client that listens a device hierarchy change, moving the pointer by a relative warp, and
// pressing a key through XTEST within a moment of the test's asking (xdotool first has to start).

#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace handpulse::testing {

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // While grabbed, the server handles the requests of this client only.
    void grabServer();
    void ungrabServer();

    // Adds a master pointer and keyboard named `name`; the master pointer's id, or nothing when
    // the server refused (it holds a limited number of devices).
    std::optional<std::uint16_t> addMaster(const std::string& name);
    // Removes the master pair of master pointer `pointer`; false when the server refused.
    bool removeMaster(std::uint16_t pointer);

    // Warps the pointer by (dx, dy) from where it is (WarpPointer with no source or destination
    // window), which makes no input event; false when the server refused.
    bool warpPointerBy(std::int16_t dx, std::int16_t dy);
    // Presses and releases the key of X keycode `keycode` through XTEST; false when the server
    // refused.
    bool pressKey(std::uint8_t keycode);

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace handpulse::testing
