// The event sources' idle times on macOS: seconds since the last event of a type, in the
// session's combined state or the devices' own.

#include "platform.hpp"

#include <CoreGraphics/CoreGraphics.h>

namespace handpulse::platform {

double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) {
    return CGEventSourceSecondsSinceLastEventType(static_cast<CGEventSourceStateID>(state),
                                                  static_cast<CGEventType>(type));
}

} // namespace handpulse::platform
