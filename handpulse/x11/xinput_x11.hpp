#pragma once

// The X server end of handpulse: one XCB connection on which XInput 2 raw events, chosen on the
// root window for the master devices, arrive once each with the slave device that produced
// them, whatever window has the focus. Each event is stamped as it is read, into every event's
// stamps and, unless it came through an XTEST device (through which programs post input), into
// the devices' stamps, and handed to the tap callback. XCB reports a lost server as an error
// state instead of ending the process. Answers are waited for with a limit, so a server that
// stops answering (another client holds it grabbed) does not hold up the lines, and what the
// server sends is read no further than it reaches. A warp of the pointer makes no raw event: it is
// found by asking where the pointer is once a tick, and counts as movement a program made.

#include "last_events_x11.hpp"
#include "platform.hpp"
#include "pointer_warps_x11.hpp"
#include "replies_x11.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace handpulse::x11 {

struct Device {
    bool software = false;
    std::vector<std::uint16_t> scrollValuators;
    std::uint32_t heldButtons = 0; // bit n: button n is down
};

class XInput {
public:
    explicit XInput(EventStamps& stamps) : stamps_(stamps) {}
    // Connects to $DISPLAY and chooses the raw events; false when that cannot be done, and then
    // the connection is closed.
    bool open();
    int fd() const { return connection_ ? xcb_get_file_descriptor(connection_) : -1; }
    // Handles the events waiting on the connection; how many there were.
    int drain();
    // Asks where the pointer is and waits a little for the answer, then handles the events that
    // came meanwhile. Called at each tick, before the decision, so that a warp since the previous
    // tick counts in this tick's window.
    void checkPointer();
    void setCallback(platform::TapCallback callback) { callback_ = callback; }

private:
    bool connected() const {
        return connection_ != nullptr && xcb_connection_has_error(connection_) == 0;
    }
    void* await(unsigned sequence, double deadline, bool& late);
    bool answered(unsigned sequence);
    bool setUp(double deadline);
    void close();
    void handle(const xcb_generic_event_t* event);
    void refreshDevices(double deadline);
    std::optional<std::vector<bool>> softwareDevices(const std::vector<x11::DeviceInfo>& infos,
                                                     double deadline);
    Device& deviceFor(std::uint16_t id);
    void deliver(EventType type, const Device& device);
    void onButton(const xcb_input_raw_button_press_event_t* event, bool pressed);
    void onMotion(const xcb_input_raw_motion_event_t* event);
    void samplePointer(double deadline);
    void deliverWarp();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint8_t opcode_ = 0;
    xcb_atom_t xtestAtom_ = XCB_ATOM_NONE;
    std::unordered_map<std::uint16_t, Device> devices_;
    // Devices came or went since the last look-up; the next event that needs its device looks
    // them up again, once for a whole burst of changes.
    bool stale_ = false;
    // The last request of a look-up the server did not answer in time. No other look-up is made
    // until it is answered, so a server that stops answering costs the wait only once.
    std::optional<unsigned> unanswered_;
    WarpWatch warps_;
    // When the pointer was last asked for (or the answer last looked for): a warp found at the
    // next check happened after this.
    double pointerChecked_ = 0.0;
    EventStamps& stamps_;
    platform::TapCallback callback_ = nullptr;
};

} // namespace handpulse::x11
