// The platform's answers on Linux. Linux has no audio object model, so the backend makes one
// from what the sound stack tells (see object_table_linux.hpp) and answers the reads from it:
// - when a PulseAudio-protocol server is there, its clients with recording streams are the
//   process objects, and the version answer is the first with process objects;
// - otherwise the ALSA PCMs under /proc/asound are the devices, and the version answer is
//   one before that.

#include "audio_platform.hpp"
#include "object_table_linux.hpp"
#include "procfs_alsa.hpp"
#include "server_pulse.hpp"

#include <chrono>

namespace voxwatch::linux_audio {
namespace {

struct Snapshot {
    bool processObjects = false;
    ObjectTable table;
};

Snapshot takeSnapshot() {
    // Connecting and asking together stay within about a second, so a server that
    // accepts and never answers delays the answer by no more than that.
    pulse::PulseAnswer pulse = pulse::askPulse(std::chrono::milliseconds(1000));
    if (pulse.reached) {
        // A server that was there but did not answer in time leaves the table empty: every
        // read fails, which the decision takes as nothing capturing.
        return {true,
                pulse.answered ? processObjectTable(pulse.streams, pulse.monitors) : ObjectTable{}};
    }
    return {false, deviceObjectTable(alsa::alsaDevices("/proc/asound"))};
}

// Gathered once, on the first question, since every answer comes from the same moment.
const Snapshot& snapshot() {
    static const Snapshot taken = takeSnapshot();
    return taken;
}

} // namespace
} // namespace voxwatch::linux_audio

namespace voxwatch::platform {

Version runningVersion() {
    return linux_audio::snapshot().processObjects ? processObjectsSince : Version{};
}

Status propertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
    return linux_audio::snapshot().table.dataSize(object, address, size);
}

Status propertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                    void* out) {
    return linux_audio::snapshot().table.data(object, address, size, out);
}

} // namespace voxwatch::platform
