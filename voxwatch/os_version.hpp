#pragma once

// The running system's version, and the one from which audio client processes can be asked
// about their input.

#include <compare>
#include <cstdint>
#include <string_view>

namespace voxwatch {

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    // Major first, then minor, then patch.
    friend auto operator<=>(const Version&, const Version&) = default;
};

inline constexpr Version processObjectsSince{14, 2, 0};

// Whether `running` has the audio process objects: 14.2.0 or later.
constexpr bool hasProcessObjects(Version running) {
    return running >= processObjectsSince;
}

// "14", "14.2" or "14.2.1" as a version, missing parts 0. Anything else, including a number
// that does not fit in 32 bits or a part with no digits, gives 0.0.0.
Version parseVersion(std::string_view text);

} // namespace voxwatch
