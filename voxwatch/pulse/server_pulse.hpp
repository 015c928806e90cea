#pragma once

// Asking a PulseAudio-protocol server (PulseAudio, or PipeWire through pipewire-pulse) for its
// recording streams: directly over the native protocol when it is on a local socket, else
// through the client library.

#include "streams_pulse.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

namespace voxwatch::pulse {

// How a PulseAudio-protocol server answered.
struct PulseAnswer {
    bool reached = false;  // a server accepted the connection
    bool answered = false; // ... and listed its recording streams (and, with one live, its
                           // sources) in time
    std::vector<RecordingStream> streams;
    std::vector<std::uint32_t> monitors; // the sources that are monitors of outputs
};

// Asks the server the client library would find (never starting one), giving up after
// `budget` for connecting and asking together.
PulseAnswer askPulse(std::chrono::milliseconds budget);

} // namespace voxwatch::pulse
