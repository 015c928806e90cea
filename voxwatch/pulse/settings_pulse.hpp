#pragma once

// What the environment and the files the client library reads say about reaching a
// PulseAudio-protocol server.

#include "messages_pulse.hpp"
#include "route_pulse.hpp"

namespace voxwatch::pulse {

// The variables the library reads, and whether the client.conf it would read (with the
// files in its .d folder) sets how to connect.
ClientSettings clientSettings();

// The first cookie of the library's cookie files that can be read whole; all zeros without
// one (a server lets a client of its own user in by its credentials).
Cookie loadCookie();

} // namespace voxwatch::pulse
