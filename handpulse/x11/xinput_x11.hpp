#pragma once

// The X server end of handpulse: one XCB connection on which XInput 2 raw events, chosen on the
// root window for the master devices, arrive once each with the slave device that produced
// them, whatever window has the focus. Each event goes to the sink as it is read, as posted by
// a program when it came through an XTEST device (through which programs post input). XCB
// reports a lost server as an error state instead of ending the process.
//
// Nothing waits for the server while connecting: the connection is opened without waiting (see
// connection_x11.hpp), and each request of the set-up is answered in the main loop's time, so a
// server that accepts and never answers costs nothing and holds up no line. A server that is
// absent, refuses us or goes away is tried again, at most once a second, and used once it
// answers: at the next tick when this display's socket appears in /tmp/.X11-unix or the
// authority file is written, which a watch on their folders tells; otherwise every ten seconds,
// for what no file shows (a server over TCP, one that lets us in by xhost). So waiting costs
// one read of the watch a second. Once running, the answers a tick needs are waited for with a
// limit, so a server that
// stops answering (another client holds it grabbed) delays a line by that much at most, and
// what the server sends is read no further than it reaches.
//
// A warp of the pointer makes no raw event: it is found by asking where the pointer is, just
// before a tick's line, and comparing with the previous answer. Where the server reports warp
// requests (warp_record_x11.hpp) the pointer is asked for only after one was reported, or after
// motion (which makes the last answer stale); otherwise at every tick.

#include "connection_x11.hpp"
#include "event_types.hpp"
#include "pointer_warps_x11.hpp"
#include "relay_x11.hpp"
#include "replies_x11.hpp"
#include "warp_record_x11.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace handpulse::x11 {

// Where each input event goes: its type, whether a program made it (an XTEST device or a warp)
// rather than a device, and the moment (monotonic) it happened at or after.
using Sink = std::function<void(EventType type, bool software, double at)>;

struct Device {
    bool software = false;
    std::vector<std::uint16_t> scrollValuators;
    std::uint32_t heldButtons = 0; // bit n: button n is down
};

class XInput {
public:
    explicit XInput(Sink sink);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Begins connecting to $DISPLAY when there is no connection, none is being made and the
    // last attempt began a second or more before `now` (monotonic).
    void connectIfDue(double now);

    // The descriptors to wait on, appended to `fds`: always `waitCount` entries (fd -1 for
    // none), the events connection (or its opening) first, then the recording connection.
    static constexpr std::size_t waitCount = 2;
    void addWaits(std::vector<pollfd>& fds) const;
    // The entries addWaits appended, after the wait: goes on with the set-up and handles the
    // events. True when input came.
    bool ready(std::span<const pollfd> fds);

    // Whether events may wait in XCB that no descriptor shows: the loop then looks again at
    // once.
    bool pending() const { return queued_ && stage_ == Stage::running; }

    // Called at each tick, before the decision: handles the events waiting and, when a warp may
    // have happened since the previous tick, asks where the pointer is, waiting a little for the
    // answer, so that a warp counts in this tick's window.
    void beforeTick();

private:
    enum class Stage {
        closed,     // waiting for the next attempt
        opening,    // the socket and the connection request
        extension,  // QueryExtension
        describing, // the XInput version, the event selection and the XTEST atom
        listing,    // the first look-up of the devices
        running,
        unusable, // no XInput 2.1: kept open, so that a server that goes is noticed
    };

    // A look-up of the devices: the device list, then the "XTEST Device" property of each slave,
    // asked for a batch at a time, so that a server that stops reading cannot fill the socket.
    struct Lookup {
        unsigned list = 0;
        bool listed = false;
        std::vector<DeviceInfo> infos;
        std::vector<bool> software;
        std::size_t asked = 0;                                 // properties asked for
        std::vector<std::pair<unsigned, std::size_t>> pending; // their requests and devices
    };

    bool connected() const {
        return connection_ != nullptr && relay_.running() &&
               xcb_connection_has_error(connection_) == 0;
    }
    // Moves what can move between XCB and the server; a relay that fails leaves the connection
    // not connected.
    void pump();
    // XCB's requests out to the server.
    void flush();
    // Waits on the server's socket until `deadline` (monotonic), then pumps.
    void waitForServer(double deadline);
    void* await(unsigned sequence, double deadline, bool& late);
    void close();
    void adopt();
    void watchForServer();
    bool watchedChanged();
    std::vector<std::string> watchedFiles() const;
    void unwatch();
    void advanceSetUp();
    bool takeReply(unsigned sequence, void*& reply);
    void startLookup();
    bool advanceLookup();
    void finishLookup();
    int drain(bool readSocket);
    void handle(const xcb_generic_event_t* event);
    Device& deviceFor(std::uint16_t id);
    void deliver(EventType type, const Device& device);
    void onButton(const xcb_input_raw_button_press_event_t* event, bool pressed);
    void onMotion(const xcb_input_raw_motion_event_t* event);
    void askPointer();
    void samplePointer(double deadline);
    void deliverWarp();

    Sink sink_;
    Stage stage_ = Stage::closed;
    double lastAttempt_ = 0.0;
    bool attempted_ = false;
    // While there is no connection: a watch on the servers' socket folder and on the authority
    // file's, and whether it has seen something that calls for another attempt.
    int watch_ = -1;
    std::vector<std::string> watchedNames_;
    std::vector<std::string> watchedPaths_;
    std::vector<std::string> filesAtAttempt_;
    bool changed_ = false;
    Opener opener_;
    Relay relay_;
    std::string display_;
    WarpRecord record_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    std::uint8_t opcode_ = 0;
    xcb_atom_t xtestAtom_ = XCB_ATOM_NONE;
    // The set-up's requests still unanswered.
    unsigned extensionQuery_ = 0;
    unsigned versionQuery_ = 0;
    unsigned selection_ = 0;
    unsigned atomQuery_ = 0;
    bool versionAnswered_ = false;
    bool versionUsable_ = false;
    bool atomAnswered_ = false;

    std::unordered_map<std::uint16_t, Device> devices_;
    // Devices came or went since the last look-up; the next event that needs its device looks
    // them up again, once for a whole burst of changes.
    bool stale_ = false;
    // A look-up under way. While one the server has not answered in time is under way, no other
    // is waited for, so a server that stops answering costs the wait only once.
    std::optional<Lookup> lookup_;
    WarpWatch warps_;
    // A warp found at the next check happened after this moment: the previous check, or the
    // last tick at which the server had reported no warp request.
    double pointerChecked_ = 0.0;
    // XCB may hold events it read while waiting for an answer, or the relay may have handed it
    // some, which no wait on the server's socket would show.
    bool queued_ = false;
};

} // namespace handpulse::x11
