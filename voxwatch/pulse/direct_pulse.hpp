#pragma once

// Asking a PulseAudio-protocol server on a local socket over the native protocol directly,
// without the client library.

#include "conversation_pulse.hpp"
#include "streams_pulse.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace voxwatch::pulse {

struct DirectAnswer {
    enum class Outcome {
        answered,   // streams and monitors hold the server's answer
        noServer,   // no socket accepted a connection
        notKnown,   // a server accepted, and did not answer in time or answered nonsense
        notHandled, // a server said something only the client library may understand
    };
    Outcome outcome = Outcome::noServer;
    std::vector<RecordingStream> streams;
    std::vector<std::uint32_t> monitors;
};

// Connects to the first of `sockets` that accepts, authenticates with `cookie` and the
// process's own credentials, and asks for the recording streams and the sources, all before
// `deadline`.
DirectAnswer askDirectly(const std::vector<std::string>& sockets, const Cookie& cookie,
                         std::chrono::steady_clock::time_point deadline);

} // namespace voxwatch::pulse
