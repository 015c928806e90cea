#pragma once

// What ALSA's PCM devices make of the audio objects: one device object per PCM and direction.

#include "object_table_linux.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace voxwatch {

// One PCM device of a sound card, one direction: capture or playback, with the status text of
// each of its substreams.
struct PcmDevice {
    bool capture = false;
    std::vector<std::string> substreamStatus;
};

// Whether a substream status text says the substream is running ("state: RUNNING").
bool substreamRunning(std::string_view status);

// The devices, in the order given, listed on `systemObject`: a capture PCM has one input
// stream per substream and no output stream, a playback PCM the reverse; a device is running
// somewhere when one of its substreams is running.
ObjectTable deviceObjectTable(const std::vector<PcmDevice>& pcms);

} // namespace voxwatch
