#include "xinput_x11.hpp"

#include "clocks_x11.hpp"
#include "event_kinds_x11.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <span>
#include <string_view>
#include <utility>
#include <xcb/xcbext.h>

namespace handpulse::x11 {
namespace {

// What the tap callback is handed as the event: where it came from.
struct Source {
    bool software = false;
};

// Input posted through XTEST comes from some client whose process is not known; any id other
// than 0 and our own marks it as posted by another process.
constexpr std::int64_t unknownPoster = -1;

std::int64_t sourcePidOf(void* event) {
    return static_cast<const Source*>(event)->software ? unknownPoster : 0;
}

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The whole of an answer the server sent, as bytes: a reply is 32 bytes and `length` words more.
template <typename T>
Bytes replyBytes(const T& reply) {
    return {reinterpret_cast<const std::uint8_t*>(&reply), 32 + std::size_t{reply.length} * 4};
}

// How long an answer is waited for before the server counts as not answering: during start-up,
// and during a device look-up while running, which holds up the loop. A server answers in well
// under a millisecond unless a client holds it grabbed.
constexpr double setUpPatience = 2.0;
constexpr double lookupPatience = 0.25;
// How long a tick waits for the pointer's position, which delays its line.
constexpr double positionPatience = 0.1;

} // namespace

// The reply to request `sequence`, waited for until `deadline` (monotonic). Null when the
// server answered with an error, went away or did not answer in time; `late` tells the last.
void* XInput::await(unsigned sequence, double deadline, bool& late) {
    late = false;
    xcb_flush(connection_);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection_, sequence, &reply, &error) != 0) {
            std::free(error);
            return reply;
        }
        if (!connected()) {
            return nullptr;
        }
        double left = deadline - monotonicNow();
        if (left <= 0.0) {
            late = true;
            return nullptr;
        }
        pollfd connection{xcb_get_file_descriptor(connection_), POLLIN, 0};
        auto milliseconds = static_cast<int>(std::ceil(left * 1000.0));
        ::poll(&connection, 1, milliseconds);
    }
}

// Whether the answer to request `sequence` has come, without waiting; it is dropped.
bool XInput::answered(unsigned sequence) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    int done = xcb_poll_for_reply(connection_, sequence, &reply, &error);
    std::free(reply);
    std::free(error);
    return done != 0;
}

bool XInput::open() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        close();
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    Bytes setupBytes(reinterpret_cast<const std::uint8_t*>(setup),
                     8 + std::size_t{setup->length} * 4);
    std::optional<std::uint32_t> root = rootWindow(setupBytes, screenNumber);
    if (!root) {
        close();
        return false;
    }
    root_ = *root;
    if (!setUp(monotonicNow() + setUpPatience)) {
        close();
        return false;
    }
    return true;
}

// Asks for XInput 2.2 (2.1 at least: below it the source device of a raw event is not
// reported), chooses the events and looks up the devices, waiting for each answer no longer
// than `deadline`.
bool XInput::setUp(double deadline) {
    bool late = false;
    // XCB asks for the extension's number before the first XInput request and waits for it
    // without a limit. Asked for here, and followed by a query of our own that is waited for
    // with one, the number is known by the time that request is made.
    xcb_prefetch_extension_data(connection_, &xcb_input_id);
    constexpr std::string_view extensionName = "XInputExtension";
    xcb_query_extension_cookie_t query = xcb_query_extension(
        connection_, static_cast<std::uint16_t>(extensionName.size()), extensionName.data());
    Reply<xcb_query_extension_reply_t> extension(
        static_cast<xcb_query_extension_reply_t*>(await(query.sequence, deadline, late)));
    if (!extension || extension->present == 0) {
        return false;
    }
    opcode_ = extension->major_opcode;
    xcb_input_xi_query_version_cookie_t versionQuery =
        xcb_input_xi_query_version(connection_, 2, 2);
    Reply<xcb_input_xi_query_version_reply_t> version(
        static_cast<xcb_input_xi_query_version_reply_t*>(
            await(versionQuery.sequence, deadline, late)));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1)) {
        return false;
    }

    struct Selection {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    };
    const Selection selections[] = {
        {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_MOTION},
        {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY},
    };
    static_assert(sizeof(Selection) == sizeof(xcb_input_event_mask_t) + sizeof(std::uint32_t));
    xcb_void_cookie_t selection =
        xcb_input_xi_select_events_checked(connection_, root_, 2, &selections[0].head);
    constexpr std::string_view xtestName = "XTEST Device";
    xcb_intern_atom_cookie_t atomQuery = xcb_intern_atom(
        connection_, 1, static_cast<std::uint16_t>(xtestName.size()), xtestName.data());
    Reply<xcb_intern_atom_reply_t> atom(
        static_cast<xcb_intern_atom_reply_t*>(await(atomQuery.sequence, deadline, late)));
    // The selection was answered, if at all, before the atom: an error comes now or never.
    void* none = nullptr;
    xcb_generic_error_t* refused = nullptr;
    if (late || !connected() ||
        xcb_poll_for_reply(connection_, selection.sequence, &none, &refused) == 0 ||
        refused != nullptr) {
        std::free(refused);
        return false;
    }
    xtestAtom_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    // After the selection, so no device that comes later is missed.
    refreshDevices(deadline);
    // The first place of the pointer, against which the first tick tells a warp. Without an
    // answer the first tick's answer gives it.
    samplePointer(deadline);
    return connected();
}

void XInput::close() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    devices_.clear();
    unanswered_.reset();
    warps_ = WarpWatch{};
}

// A bounded batch, so that a flood of events cannot keep the timer from firing.
int XInput::drain() {
    constexpr int batch = 4096;
    if (connection_ != nullptr && unanswered_ && answered(*unanswered_)) {
        unanswered_.reset();
    }
    int handled = 0;
    while (connection_ != nullptr && handled < batch) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
        if (!event) {
            break;
        }
        handle(event.get());
        ++handled;
    }
    // The server went away: stop listening and keep the clocks as they are.
    if (connection_ != nullptr && !connected()) {
        close();
    }
    return handled;
}

void XInput::handle(const xcb_generic_event_t* event) {
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) {
        return;
    }
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != opcode_) {
        return;
    }
    switch (generic->event_type) {
    case XCB_INPUT_RAW_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        deliver(keyDown, deviceFor(key->sourceid));
        break;
    }
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        onButton(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event),
                 generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        break;
    case XCB_INPUT_RAW_MOTION:
        onMotion(reinterpret_cast<const xcb_input_raw_motion_event_t*>(event));
        break;
    case XCB_INPUT_HIERARCHY:
        stale_ = true;
        break;
    default:
        break;
    }
}

void XInput::onButton(const xcb_input_raw_button_press_event_t* event, bool pressed) {
    Device& device = deviceFor(event->sourceid);
    device.heldButtons = heldAfter(device.heldButtons, event->detail, pressed);
    if (pressed) {
        deliver(buttonPressType(event->detail), device);
    }
}

void XInput::onMotion(const xcb_input_raw_motion_event_t* event) {
    Device& device = deviceFor(event->sourceid);
    // The mask follows the event's fixed part, within the `length` words the event carries
    // beyond it; a server that claims a longer mask does not make us read past the event.
    std::size_t words = std::min<std::size_t>(event->valuators_len, event->length);
    std::span<const std::uint32_t> mask(xcb_input_raw_button_press_valuator_mask(event), words);
    MotionKinds kinds = motionKinds(mask, device.scrollValuators);
    if (kinds.scrolled) {
        deliver(scrollWheel, device);
    }
    if (kinds.moved) {
        warps_.moved(event->full_sequence);
        deliver(motionType(device.heldButtons), device);
    }
}

void XInput::checkPointer() {
    samplePointer(monotonicNow() + positionPatience);
}

// One query at a time: while one is unanswered, a check only looks whether its answer has come.
void XInput::samplePointer(double deadline) {
    if (!connected()) {
        return;
    }
    if (warps_.asked()) {
        deadline = monotonicNow();
    } else {
        warps_.asked(xcb_query_pointer(connection_, root_).sequence);
    }
    bool late = false;
    Reply<xcb_query_pointer_reply_t> reply(
        static_cast<xcb_query_pointer_reply_t*>(await(*warps_.asked(), deadline, late)));
    // The events the server sent before its answer are handled first, so their motion counts
    // before the answer; and none is left in XCB's queue, where the loop's wait would not see it.
    drain();
    if (connection_ != nullptr && !late) {
        if (!reply) {
            warps_.unanswered();
        } else if (warps_.answered({reply->root, reply->root_x, reply->root_y})) {
            deliverWarp();
        }
    }
    pointerChecked_ = monotonicNow();
}

// Movement a program made: into every event's stamps only, and to the tap callback as posted by
// a process not known. It happened at some moment since the previous check, so it is stamped
// there. That lies in this tick's window, which reaches back a little before the clock reading
// that followed that check, and not in the next one, as it would if stamped now: in the overlap
// the next window shares with this one.
void XInput::deliverWarp() {
    stamps_.every.stampIfLater(mouseMoved, pointerChecked_);
    if (callback_ != nullptr) {
        Source source{true};
        callback_(mouseMoved, &source, sourcePidOf);
    }
}

void XInput::deliver(EventType type, const Device& device) {
    double now = monotonicNow();
    stamps_.every.stamp(type, now);
    if (!device.software) {
        stamps_.device.stamp(type, now);
    }
    if (callback_ != nullptr) {
        Source source{device.software};
        callback_(type, &source, sourcePidOf);
    }
}

// Which of the devices are XTEST devices, by their "XTEST Device" property. The requests all go
// out before any answer is read. Nothing when the server did not answer them all in time.
std::optional<std::vector<bool>> XInput::softwareDevices(const std::vector<DeviceInfo>& infos,
                                                         double deadline) {
    std::vector<bool> software(infos.size(), false);
    if (xtestAtom_ == XCB_ATOM_NONE) {
        return software;
    }
    std::vector<xcb_input_xi_get_property_cookie_t> cookies;
    cookies.reserve(infos.size());
    for (const DeviceInfo& info : infos) {
        cookies.push_back(
            xcb_input_xi_get_property(connection_, info.id, 0, xtestAtom_, XCB_ATOM_ANY, 0, 1));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        bool late = false;
        Reply<xcb_input_xi_get_property_reply_t> property(
            static_cast<xcb_input_xi_get_property_reply_t*>(
                await(cookies[i].sequence, deadline, late)));
        if (late) {
            // The answers still on their way are dropped as they come, but for the last one,
            // which tells when the server answers again.
            for (std::size_t rest = i; rest + 1 < cookies.size(); ++rest) {
                xcb_discard_reply(connection_, cookies[rest].sequence);
            }
            unanswered_ = cookies.back().sequence;
            return std::nullopt;
        }
        software[i] = property && firstItemSet(replyBytes(*property));
    }
    return software;
}

// Looks up the slave devices with their scroll axes and whether they are XTEST devices. Without
// an answer in time the devices stay as they were, and are looked up again once the server has
// answered.
void XInput::refreshDevices(double deadline) {
    if (!connected() || unanswered_) {
        return;
    }
    stale_ = false;
    xcb_input_xi_query_device_cookie_t query =
        xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL);
    bool late = false;
    Reply<xcb_input_xi_query_device_reply_t> reply(
        static_cast<xcb_input_xi_query_device_reply_t*>(await(query.sequence, deadline, late)));
    if (late) {
        unanswered_ = query.sequence;
    }
    if (!reply) {
        stale_ = late;
        return;
    }
    std::vector<DeviceInfo> infos = deviceList(replyBytes(*reply));
    std::erase_if(infos, [](const DeviceInfo& info) { return info.master; });
    std::optional<std::vector<bool>> software = softwareDevices(infos, deadline);
    if (!software) {
        stale_ = true;
        return;
    }
    std::unordered_map<std::uint16_t, Device> devices;
    for (std::size_t i = 0; i < infos.size(); ++i) {
        Device device{(*software)[i], std::move(infos[i].scrollAxes), 0};
        auto known = devices_.find(infos[i].id);
        if (known != devices_.end()) {
            device.heldButtons = known->second.heldButtons;
        }
        devices.emplace(infos[i].id, std::move(device));
    }
    devices_ = std::move(devices);
}

// The devices are looked up again first when some came or went. A device the server has not
// named (a bogus number, or one whose arrival is still unanswered) counts as a device, the
// common case, without asking again for each of its events.
Device& XInput::deviceFor(std::uint16_t id) {
    if (stale_) {
        refreshDevices(monotonicNow() + lookupPatience);
    }
    return devices_[id];
}

} // namespace handpulse::x11
