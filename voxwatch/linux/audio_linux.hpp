#pragma once

// What the Linux backend gathers, for its own tests: the facts are read here, and the audio
// objects made from them in the object table.

#include "object_table.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace voxwatch::linux_audio {

// The PCM devices under an ALSA procfs tree (normally /proc/asound): every
// cardN/pcmM{c,p}, by card, device and direction, with the status of each subK. Empty
// when the folder is missing or holds no cards.
std::vector<PcmDevice> alsaDevices(const std::string& asound);

// How a PulseAudio-protocol server (PulseAudio, or PipeWire through pipewire-pulse) answered.
struct PulseAnswer {
    bool reached = false;  // a server accepted the connection
    bool answered = false; // ... and listed its recording streams (and, with one live, its
                           // outputs) in time
    std::vector<RecordingStream> streams;
    std::vector<std::uint32_t> monitors; // the monitor sources of its outputs
};

// Asks the server the client library finds (never starting one), giving up after `budget`
// for connecting and asking together.
PulseAnswer askPulse(std::chrono::milliseconds budget);

} // namespace voxwatch::linux_audio
