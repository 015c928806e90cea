#pragma once

// What voxwatch asks of the platform: the running system's version and the two steps of an
// audio property read. One backend per platform answers these.

#include "audio_prop.hpp"
#include "os_version.hpp"

#include <cstdint>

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

} // namespace voxwatch::platform
