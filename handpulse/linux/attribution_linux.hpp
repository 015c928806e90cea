#pragma once

// How the two sources of input on Linux are combined. The kernel's devices tell real devices
// from virtual ones (made by a program through uinput); the X server tells its XTEST devices
// (through which programs post input) from the rest. A key pressed on a real keyboard reaches
// both; the input of a virtual device reaches both too, but the X server, which reads it
// through its input driver like any other device, shows it as coming from a device. So an X
// event that the server says came from a device is the virtual device's input, and so
// software, when the devices saw input of the same kind from a virtual device only, just
// before. Otherwise the server's word stands: input the devices saw nothing of (from a server
// on another machine, a nested server, or devices that cannot be read) is what the server says.
// Plain values only, so the rule is tested without either source.

#include "event_types.hpp"

#include <array>
#include <limits>

namespace handpulse::chooser {

// The kinds of input whose sources are compared.
enum class Kind { key, wheel, button, motion, none };
Kind kindOf(EventType type);

// How long after the devices' input the X server's copy of it may come: the time it takes the
// server to read and pass on an event, with room for a busy machine.
inline constexpr double sameInputWithin = 0.25;

class Attribution {
public:
    Attribution() {
        lastVirtual_.fill(-std::numeric_limits<double>::infinity());
        lastReal_.fill(-std::numeric_limits<double>::infinity());
    }
    // The devices read input of `type` at `now` (monotonic), from a virtual device or a real one.
    void deviceInput(EventType type, bool virtualDevice, double now);
    // Whether the X server's input of `type` at `now`, which the server says came from a device,
    // is a virtual device's.
    bool fromVirtualDevice(EventType type, double now) const;

private:
    std::array<double, 4> lastVirtual_{};
    std::array<double, 4> lastReal_{};
};

} // namespace handpulse::chooser
