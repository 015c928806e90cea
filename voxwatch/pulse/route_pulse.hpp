#pragma once

// Where a PulseAudio-protocol server is to be found, decided as the client library would find
// it, from what the environment and the client configuration say. The common case, a server
// on a local socket, is reached directly; every other way the library knows is left to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxwatch::pulse {

// What the client library would look at before connecting.
struct ClientSettings {
    std::optional<std::string> server;      // PULSE_SERVER
    std::optional<std::string> runtimePath; // PULSE_RUNTIME_PATH
    std::optional<std::string> runtimeDir;  // XDG_RUNTIME_DIR, when it is ours to use
    bool remoteDisplay = false;             // SSH_CONNECTION and a DISPLAY: the library then
                                            // reads the server and cookie from the X root window
    bool configured = false;                // client.conf sets how to connect (see below)
};

struct Route {
    enum class Way {
        sockets, // try these local sockets in turn, directly
        none,    // no server can be reached
        library, // leave it to the client library
    };
    Way way = Way::none;
    std::vector<std::string> sockets;
    // For the library: the server list to give it, when PULSE_SERVER names one; without
    // one it looks for itself.
    std::optional<std::string> server;
};

// The system-wide server's socket, tried after the user's own.
inline constexpr std::string_view systemSocket = "/var/run/pulse/native";

Route route(const ClientSettings& settings);

// PULSE_SERVER as the client library may take it: a list of servers, separated by white
// space, of which those it cannot even try are left out: it aborts the program on a host name
// its resolver helper cannot take (around 10 KB), and no resolver answers for any name near
// that long. Nothing when no server is left.
std::optional<std::string> serversForLibrary(std::string_view servers);

// The longest address of a network server kept for the library.
inline constexpr std::size_t maxNetworkAddress = 1024;

// Where the client library looks for the cookie it authenticates with, in its order:
// PULSE_COOKIE, the cookie-file of client.conf (a relative one in the configuration folder),
// the configuration folder ($XDG_CONFIG_HOME/pulse, else ~/.config/pulse), and the home
// folder's old name for it. (The X root window can name another; the library reads that one
// itself, before all of these.)
struct CookieSettings {
    std::optional<std::string> cookieFile; // PULSE_COOKIE
    std::optional<std::string> configHome; // XDG_CONFIG_HOME
    std::optional<std::string> home;       // HOME
    std::optional<std::string> confFile;   // client.conf's cookie-file
};
std::vector<std::string> cookieFiles(const CookieSettings& settings);

// Where the library keeps the folder of the user's server socket, when it is not given a
// server: PULSE_RUNTIME_PATH itself; else $XDG_RUNTIME_DIR/pulse (none when that folder is
// another user's); else, in the old way, a link named after the machine in its state folder
// (~/.pulse when that is there, else the configuration folder) to a folder under /tmp. The
// library makes whichever is missing, and takes a folder it finds for its own (changing its
// owner and mode to the user's and 0700); handed one that is already so, it changes nothing.
struct RuntimeSettings {
    std::optional<std::string> runtimePath; // PULSE_RUNTIME_PATH
    std::optional<std::string> runtimeDir;  // XDG_RUNTIME_DIR
    bool runtimeDirForeign = false;         // ... owned by another user
    std::optional<std::string> configHome;  // XDG_CONFIG_HOME
    std::optional<std::string> home;        // HOME
    bool oldStateFolder = false;            // ~/.pulse is there
    std::optional<std::string> machineId;
};
struct RuntimeFolder {
    std::string path;
    bool link = false; // the old way's link, whose target is the folder
};
std::optional<RuntimeFolder> libraryRuntimeFolder(const RuntimeSettings& settings);

// A runtime folder for the library that it can never make, nor anything in it: the user's
// server socket is then not looked for.
inline constexpr std::string_view noRuntimeFolder = "/dev/null/pulse";

// Where an X display named by DISPLAY listens, for the forms looked at here: ":N" and "unix:N"
// (a local socket), and a TCP port 6000 + N on "localhost" or a numeric address, each with an
// optional screen (".S"). Nothing for any other form.
struct DisplaySocket {
    bool local = true;
    std::string host; // for TCP
    unsigned number = 0;
};
std::optional<DisplaySocket> displaySocket(std::string_view display);

// Whether a client.conf text sets anything that changes where or how the library connects:
// the server, the cookie file, connecting to the local host or the display, or includes
// another file.
bool setsConnection(std::string_view clientConf);

} // namespace voxwatch::pulse
