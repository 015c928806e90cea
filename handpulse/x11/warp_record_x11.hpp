#pragma once

// Warp requests, as the X server's RECORD extension reports them. A warp of the pointer
// (WarpPointer, XIWarpPointer) makes no input event, so without a report of it the pointer's
// place would have to be asked for at every tick, a round trip that would cost a second
// wake-up every second. On a connection of its own, which RECORD holds for its reports, the
// server is asked to report those two requests of any client, and nothing else: no input, no
// other request. A report says only that some client asked for a warp; whether the pointer
// moved is then asked once. The connection is opened without waiting, like the events
// connection.

#include "connection_x11.hpp"
#include "relay_x11.hpp"

#include <cstdint>
#include <optional>
#include <poll.h>
#include <xcb/xcb.h>

namespace handpulse::x11 {

class WarpRecord {
public:
    WarpRecord() = default;
    ~WarpRecord();
    WarpRecord(const WarpRecord&) = delete;
    WarpRecord& operator=(const WarpRecord&) = delete;

    // Begins opening the recording connection to `display`; the XInput extension's major opcode
    // names its warp request.
    void start(const char* display, std::uint8_t xinputOpcode);
    void stop();

    // What to wait for: the opener's socket, then the connection's.
    pollfd waitFor() const;
    // After the wait, and at each tick: goes on with the set-up and reads the reports.
    void ready();

    // The server reports every warp request from now on.
    bool recording() const { return stage_ == Stage::recording; }
    // Whether the connection is closed: never opened, gone, or set up without RECORD.
    bool closed() const { return stage_ == Stage::closed; }
    // Whether a warp was reported since the last call.
    bool takeWarp();

private:
    void setUp();
    void fail();

    enum class Stage { closed, opening, querying, enabling, recording };
    Stage stage_ = Stage::closed;
    Opener opener_;
    Relay relay_;
    xcb_connection_t* connection_ = nullptr;
    std::uint8_t xinputOpcode_ = 0;
    unsigned query_ = 0;
    unsigned enable_ = 0;
    bool warped_ = false;
};

} // namespace handpulse::x11
