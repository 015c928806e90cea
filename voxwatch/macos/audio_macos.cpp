// The platform's answers on macOS: CoreAudio's property reads, and the system's version from
// the kernel.

#include "audio_platform.hpp"

#include <CoreAudio/CoreAudio.h>
#include <cstddef>
#include <string_view>
#include <sys/sysctl.h>

namespace voxwatch::platform {
namespace {

AudioObjectPropertyAddress audioAddress(const PropertyAddress& address) {
    return AudioObjectPropertyAddress{address.selector, address.scope, address.element};
}

} // namespace

Version runningVersion() {
    // "14.2.1" and a terminating NUL; the name exists from 10.13 on.
    char text[64] = {};
    std::size_t length = sizeof text;
    // `length` goes in as the buffer's capacity and comes back as the bytes written, the NUL
    // included. A failed or empty read gives 0.0.0, which is older than 14.2.0, so
    // hasProcessObjects then says no.
    if (sysctlbyname("kern.osproductversion", text, &length, nullptr, 0) != 0 || length == 0) {
        return {};
    }
    std::string_view version(text, length);
    // parseVersion refuses trailing characters, so the text is cut at its first NUL. Without one,
    // find gives npos and substr keeps everything.
    return parseVersion(version.substr(0, version.find('\0')));
}

Status propertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
    const AudioObjectPropertyAddress where = audioAddress(address);
    UInt32 bytes = size;
    const OSStatus status = AudioObjectGetPropertyDataSize(object, &where, 0, nullptr, &bytes);
    size = bytes;
    return status;
}

Status propertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                    void* out) {
    const AudioObjectPropertyAddress where = audioAddress(address);
    // The caller's room in `out` goes in through `bytes`; the count is copied back whatever the
    // status is.
    UInt32 bytes = size;
    const OSStatus status = AudioObjectGetPropertyData(object, &where, 0, nullptr, &bytes, out);
    size = bytes;
    return status;
}

} // namespace voxwatch::platform
