#pragma once

// What the environment and the files the client library reads say about reaching a
// PulseAudio-protocol server.

#include "messages_pulse.hpp"
#include "route_pulse.hpp"

#include <optional>
#include <string>

namespace voxwatch::pulse {

// The variables the library reads, and whether the client.conf it would read (with its
// includes and the files in its .d folder) sets how to connect.
ClientSettings clientSettings();

// The first cookie of the library's cookie files that can be read whole; all zeros without
// one (a server lets a client of its own user in by its credentials).
Cookie loadCookie();

// What the client library is handed in place of what it would find itself, so that it opens
// none of the user's files (any of which could be a FIFO it would wait on forever) and makes
// none: its configuration, read here without waiting and cut to what matters; the cookies it
// would have loaded, read here too; and the runtime folder it would use, when that is there
// already and the library would change nothing about it, else one it can never make.
//
// The library takes PULSE_COOKIE's cookie first, then the one the X display names (in a
// session over ssh), then client.conf's cookie-file and the cookie files after it: the first
// and the last are handed over apart, so that the display's keeps its place between them.
struct LibrarySettings {
    std::string clientConf;
    std::optional<Cookie> variableCookie; // PULSE_COOKIE's, when it can be read whole
    Cookie fileCookie{};                  // the first of the files after the display's
    std::string runtimePath;
    // The library would read the server and cookie from the X display (a session over ssh),
    bool remoteDisplay = false;
    // ... reading the X authority file on the way, which is missing or a regular file.
    bool displayAuthoritySafe = true;
};
LibrarySettings librarySettings();

} // namespace voxwatch::pulse
