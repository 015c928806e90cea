#pragma once

// What voxwatch asks of the platform: the running system's version and the two steps of an
// audio property read, which one backend per platform answers; and a deadline for the whole
// run, which the POSIX part keeps on every platform.

#include "audio_prop.hpp"
#include "os_version.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace voxwatch::platform {

// The version the decision compares with 14.2.0, the first with audio process objects.
Version runningVersion();

// The property's current size in bytes, stored in `size`.
Status propertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size);

// The property's value, written to `out`: at most `size` bytes (the room offered), and the
// bytes written stored back in `size`.
Status propertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                    void* out);

// The platform's reads in the shape `prop` takes them.
struct SystemReads {
    Status dataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
        return propertyDataSize(object, address, size);
    }
    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) {
        return propertyData(object, address, size, out);
    }
};

// Bounds the run from now on, wherever the program is at the moment, in a library too: by
// `answerBy` the process writes `fallbackLine` (which must outlive the run) to standard output
// and ends with status 0, unless the run has begun its own line; by `endBy` it has ended with
// status 0 whatever happens. Standard descriptors that are closed are held by /dev/null from
// here on, so that no file or socket the run opens takes their numbers.
void armDeadline(std::string_view fallbackLine, std::chrono::milliseconds answerBy,
                 std::chrono::milliseconds endBy);

// Returns once the run may write its own line, which the deadline leaves alone from then on.
// When the deadline has begun writing its line already, it does not return: the deadline ends
// the process.
void beginOwnLine();

// The run's own line is out: from now on the deadline, should it come, only ends the process.
void ownLineDone();

} // namespace voxwatch::platform
