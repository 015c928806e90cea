#pragma once

// Asking a PulseAudio-protocol server for its recording streams through the client library,
// for the servers the native conversation leaves to it. The library is loaded only then.

#include "server_pulse.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace voxwatch::pulse {

// Asks the server the library finds, or the servers of `servers` when given (never starting
// one), giving up at `deadline` for connecting and asking together. Without the library
// there is no server to reach.
PulseAnswer askThroughLibrary(const std::optional<std::string>& servers,
                              std::chrono::steady_clock::time_point deadline);

} // namespace voxwatch::pulse
