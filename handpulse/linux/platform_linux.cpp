// The platform operations of handpulse on Linux, answered from two sources at once: the
// kernel's input devices and the X server. The idle readings come from the stamps of the input
// both report, the tap's callback sees each of their events, and one loop waits for them and
// for the timer. How a source's word on who made an input is weighed is in
// attribution_linux.hpp.

#include "attribution_linux.hpp"
#include "devices_evdev.hpp"
#include "last_events_linux.hpp"
#include "main_loop_linux.hpp"
#include "platform.hpp"
#include "xinput_x11.hpp"

#include <limits>
#include <utility>

namespace handpulse::platform {
namespace {

chooser::EventStamps stamps;
chooser::Attribution attribution;
TapCallback tap = nullptr;

// What the tap callback is handed as the event: where it came from.
struct Source {
    bool software = false;
};

// Input a program made comes from some process whose id is not known; any id other than 0 and
// our own marks it as posted by another process.
constexpr std::int64_t unknownPoster = -1;

std::int64_t sourcePidOf(void* event) {
    return static_cast<const Source*>(event)->software ? unknownPoster : 0;
}

void record(EventType type, bool software, double at) {
    stamps.every.stampIfLater(type, at);
    if (!software) {
        stamps.device.stampIfLater(type, at);
    }
    if (tap != nullptr) {
        Source source{software};
        tap(type, &source, sourcePidOf);
    }
}

evdev::Devices devices([](EventType type, bool virtualDevice) {
    double now = chooser::monotonicNow();
    attribution.deviceInput(type, virtualDevice, now);
    record(type, virtualDevice, now);
});

x11::XInput input([](EventType type, bool software, double at) {
    bool virtualDevice = !software && attribution.fromVirtualDevice(type, chooser::monotonicNow());
    record(type, software || virtualDevice, at);
});

chooser::Timer timer;

} // namespace

double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) {
    double now = chooser::monotonicNow();
    switch (state) {
    case 0:
        return stamps.every.secondsSince(type, now);
    case 1:
        return stamps.device.secondsSince(type, now);
    default:
        return std::numeric_limits<double>::infinity();
    }
}

// The tap is the stream of both sources' events, which exists whether or not either can be read
// yet: the devices folder is watched for devices to come, and the display is connected to when
// it answers. So it is always made.
bool installTap(std::uint64_t /*mask: the core tells observed types apart itself*/,
                TapCallback callback) {
    tap = callback;
    devices.watch();
    input.connectIfDue(chooser::monotonicNow());
    return true;
}

double monotonicSeconds() {
    return chooser::monotonicNow();
}

void scheduleTimer(double interval, std::function<void()> handler) {
    timer.interval = interval;
    timer.due = chooser::monotonicNow() + interval;
    timer.handler = std::move(handler);
}

void runMainLoop() {
    chooser::runLoop(devices, input, timer);
}

} // namespace handpulse::platform
