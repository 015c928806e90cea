// The platform operations answered from an X server. XInput 2 raw events, chosen on the root
// window for the master devices, arrive once each with the slave device that produced them,
// whatever window has the focus. Each event is stamped into two sets of clocks, one for every
// event and one for device input only; the XTEST devices, through which programs post input,
// are software. A single loop waits for events and for the timer. The connection is XCB's,
// which reports a lost server as an error state instead of ending the process.

#include "event_types.hpp"
#include "platform.hpp"
#include "x_event_kinds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <poll.h>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace handpulse::platform {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

double secondsOf(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double monotonicNow() {
    return secondsOf(CLOCK_MONOTONIC);
}

// The monotonic time of the last event of each type; minus infinity for none yet, so that the
// seconds since it come out as positive infinity.
class LastEvents {
public:
    LastEvents() { at_.fill(-infinity); }
    void stamp(EventType type, double now) {
        if (type < at_.size()) {
            at_[type] = now;
        }
    }
    double secondsSince(EventType type, double now) const {
        return type < at_.size() ? now - at_[type] : infinity;
    }

private:
    std::array<double, 64> at_{};
};

LastEvents everyEvent;  // every event of the session
LastEvents deviceEvent; // only events from the input devices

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

struct Device {
    bool software = false;
    std::vector<std::uint16_t> scrollValuators;
    std::uint32_t heldButtons = 0; // bit n: button n is down
};

class XInput {
public:
    bool open();
    int fd() const { return connection_ ? xcb_get_file_descriptor(connection_) : -1; }
    // Handles the events waiting on the connection; how many there were.
    int drain();
    void setCallback(TapCallback callback) { callback_ = callback; }

private:
    bool selectEvents(xcb_window_t root);
    void close();
    void handle(const xcb_generic_event_t* event);
    void refreshDevices();
    std::vector<Device> describe(const xcb_input_xi_query_device_reply_t* reply,
                                 std::vector<std::uint16_t>& ids);
    Device& deviceFor(std::uint16_t id);
    void deliver(EventType type, const Device& device);
    void onButton(const xcb_input_raw_button_press_event_t* event, bool pressed);
    void onMotion(const xcb_input_raw_motion_event_t* event);

    xcb_connection_t* connection_ = nullptr;
    std::uint8_t opcode_ = 0;
    xcb_atom_t xtestAtom_ = XCB_ATOM_NONE;
    std::unordered_map<std::uint16_t, Device> devices_;
    TapCallback callback_ = nullptr;
};

bool XInput::open() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        close();
        return false;
    }
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) {
        close();
        return false;
    }
    opcode_ = extension->major_opcode;
    // Below 2.1 the source device of a raw event is not reported.
    Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1)) {
        close();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0 || !selectEvents(screens.data->root)) {
        close();
        return false;
    }
    constexpr std::string_view xtestName = "XTEST Device";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(xtestName.size()),
                        xtestName.data()),
        nullptr));
    xtestAtom_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    // After the selection, so no device that comes later is missed.
    refreshDevices();
    return connection_ != nullptr;
}

bool XInput::selectEvents(xcb_window_t root) {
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
    Reply<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_input_xi_select_events_checked(connection_, root, 2,
                                                                          &selections[0].head)));
    return !error && xcb_connection_has_error(connection_) == 0;
}

void XInput::close() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    devices_.clear();
}

// A bounded batch, so that a flood of events cannot keep the timer from firing.
int XInput::drain() {
    constexpr int batch = 4096;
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
    if (connection_ != nullptr && xcb_connection_has_error(connection_) != 0) {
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
        refreshDevices();
        break;
    default:
        break;
    }
}

void XInput::onButton(const xcb_input_raw_button_press_event_t* event, bool pressed) {
    Device& device = deviceFor(event->sourceid);
    device.heldButtons = x11::heldAfter(device.heldButtons, event->detail, pressed);
    if (pressed) {
        deliver(x11::buttonPressType(event->detail), device);
    }
}

void XInput::onMotion(const xcb_input_raw_motion_event_t* event) {
    Device& device = deviceFor(event->sourceid);
    std::span<const std::uint32_t> mask(xcb_input_raw_button_press_valuator_mask(event),
                                        event->valuators_len);
    x11::MotionKinds kinds = x11::motionKinds(mask, device.scrollValuators);
    if (kinds.scrolled) {
        deliver(scrollWheel, device);
    }
    if (kinds.moved) {
        deliver(x11::motionType(device.heldButtons), device);
    }
}

void XInput::deliver(EventType type, const Device& device) {
    double now = monotonicNow();
    everyEvent.stamp(type, now);
    if (!device.software) {
        deviceEvent.stamp(type, now);
    }
    if (callback_ != nullptr) {
        Source source{device.software};
        callback_(type, &source, sourcePidOf);
    }
}

// The slave devices with their scroll axes and whether they are XTEST devices. The property
// requests all go out before any reply is read.
std::vector<Device> XInput::describe(const xcb_input_xi_query_device_reply_t* reply,
                                     std::vector<std::uint16_t>& ids) {
    std::vector<Device> found;
    for (auto infos = xcb_input_xi_query_device_infos_iterator(reply); infos.rem > 0;
         xcb_input_xi_device_info_next(&infos)) {
        const xcb_input_xi_device_info_t* info = infos.data;
        if (info->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER ||
            info->type == XCB_INPUT_DEVICE_TYPE_MASTER_KEYBOARD) {
            continue;
        }
        Device device;
        for (auto classes = xcb_input_xi_device_info_classes_iterator(info); classes.rem > 0;
             xcb_input_device_class_next(&classes)) {
            xcb_input_scroll_class_t scroll{};
            if (classes.data->type == XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL &&
                classes.data->len * 4U >= sizeof scroll) {
                std::memcpy(&scroll, classes.data, sizeof scroll);
                device.scrollValuators.push_back(scroll.number);
            }
        }
        ids.push_back(info->deviceid);
        found.push_back(std::move(device));
    }
    if (xtestAtom_ == XCB_ATOM_NONE) {
        return found;
    }
    std::vector<xcb_input_xi_get_property_cookie_t> cookies;
    for (std::uint16_t id : ids) {
        cookies.push_back(
            xcb_input_xi_get_property(connection_, id, 0, xtestAtom_, XCB_ATOM_ANY, 0, 1));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_input_xi_get_property_reply_t> property(
            xcb_input_xi_get_property_reply(connection_, cookies[i], nullptr));
        if (property && property->num_items > 0 && property->format == 8) {
            const auto* value =
                static_cast<const std::uint8_t*>(xcb_input_xi_get_property_items(property.get()));
            found[i].software = *value != 0;
        }
    }
    return found;
}

void XInput::refreshDevices() {
    if (connection_ == nullptr) {
        return;
    }
    Reply<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        connection_, xcb_input_xi_query_device(connection_, XCB_INPUT_DEVICE_ALL), nullptr));
    if (!reply) {
        return;
    }
    std::vector<std::uint16_t> ids;
    std::vector<Device> found = describe(reply.get(), ids);
    std::unordered_map<std::uint16_t, Device> devices;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto known = devices_.find(ids[i]);
        if (known != devices_.end()) {
            found[i].heldButtons = known->second.heldButtons;
        }
        devices.emplace(ids[i], std::move(found[i]));
    }
    devices_ = std::move(devices);
}

// A device not seen yet (its arrival still on its way) is looked up at once; one that cannot
// be described counts as a device, the common case.
Device& XInput::deviceFor(std::uint16_t id) {
    auto known = devices_.find(id);
    if (known != devices_.end()) {
        return known->second;
    }
    refreshDevices();
    return devices_[id];
}

XInput input;

struct Timer {
    double interval = 0.0;
    double due = 0.0; // monotonic
    std::function<void()> handler;
};

Timer timer;

// The next scheduled firing after `now`: a late firing is not repeated for the times missed.
double nextFiring(double due, double interval, double now) {
    if (!(interval > 0.0)) {
        return infinity;
    }
    double next = due + interval;
    if (next <= now) {
        next += std::floor((now - next) / interval + 1.0) * interval;
    }
    return next;
}

// Sleeps until the connection has something to read (when `watch` is set) or `seconds` have
// passed.
void waitFor(bool watch, double seconds) {
    pollfd connection{watch ? input.fd() : -1, POLLIN, 0};
    nfds_t count = connection.fd >= 0 ? 1 : 0;
    timespec timeout{};
    timespec* limit = nullptr;
    if (std::isfinite(seconds)) {
        double clamped = std::max(seconds, 0.0);
        double whole = std::floor(clamped);
        timeout.tv_sec = static_cast<time_t>(whole);
        timeout.tv_nsec = static_cast<long>((clamped - whole) * 1e9);
        limit = &timeout;
    }
    ::ppoll(count > 0 ? &connection : nullptr, count, limit, nullptr);
}

// After a wake-up that brought events the connection is left alone this long, so a stream of
// input costs a few dozen wake-ups a second instead of one per event. Events that come meanwhile
// are stamped when they are read, at most this much after they happened: well inside the
// overlap of consecutive windows.
constexpr double batchDelay = 0.02;

} // namespace

double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) {
    double now = monotonicNow();
    switch (state) {
    case 0:
        return everyEvent.secondsSince(type, now);
    case 1:
        return deviceEvent.secondsSince(type, now);
    default:
        return infinity;
    }
}

bool installTap(std::uint64_t /*mask: the core tells observed types apart itself*/,
                TapCallback callback) {
    if (!input.open()) {
        return false;
    }
    input.setCallback(callback);
    return true;
}

double currentDate() {
    return secondsOf(CLOCK_REALTIME);
}

void scheduleTimer(double interval, std::function<void()> handler) {
    timer.interval = interval;
    timer.due = monotonicNow() + interval;
    timer.handler = std::move(handler);
}

void runMainLoop() {
    double quietUntil = -infinity;
    for (;;) {
        double now = monotonicNow();
        if (timer.handler && now >= timer.due) {
            // Events that came before the firing belong to its window.
            input.drain();
            timer.handler();
            timer.due = nextFiring(timer.due, timer.interval, monotonicNow());
            continue;
        }
        double wait = timer.handler ? timer.due - now : infinity;
        bool watch = now >= quietUntil;
        waitFor(watch, watch ? wait : std::min(wait, quietUntil - now));
        if (input.drain() > 0) {
            quietUntil = monotonicNow() + batchDelay;
        }
    }
}

} // namespace handpulse::platform
