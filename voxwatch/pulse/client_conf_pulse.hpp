#pragma once

// The client configuration (client.conf) as the client library reads it, read here instead, so
// that the library can be handed a configuration of this program's own: the library opens its
// files with a blocking open, follows `.include` lines without a limit (a file that includes
// itself crashes it) and reads whatever the path names, a FIFO or /dev/zero too.
//
// The library reads the first of its candidate files that is there, with the files it
// includes in place of their `.include` lines (a relative path from the including file's
// folder), and after it the `*.conf` files of the folder named like it with ".d" added, in
// the order of their names, each with its own includes. A line is cut at its first `#` or `;`
// and trimmed; `key = value` sets a key, the last setting counting.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxwatch::pulse {

// Where the library looks for client.conf, from what the environment says.
struct ConfLocations {
    std::optional<std::string> clientConfig; // PULSE_CLIENTCONFIG: that file alone
    std::optional<std::string> configPath; // PULSE_CONFIG_PATH: its client.conf, else the system's
    std::optional<std::string> home; // else ~/.pulse/client.conf, ~/.config/pulse/client.conf,
                                     // then the system's
};

inline constexpr std::string_view systemClientConf = "/etc/pulse/client.conf";

// The candidate files in the library's order.
std::vector<std::string> clientConfCandidates(const ConfLocations& locations);

// One file as found without waiting on it.
struct ConfFile {
    enum class Kind {
        missing,    // not there: the library goes on to the next candidate
        text,       // a regular file, read (up to a limit)
        unreadable, // there, but the library's open fails at once (no permission)
        blocking,   // not a regular file (a FIFO, a device, a socket): a read could wait forever,
                    // or never end
    };
    Kind kind = Kind::missing;
    std::string text;
};

using ReadConfFile = std::function<ConfFile(const std::string& path)>;
// The names in a folder (none when it cannot be listed).
using ListFolder = std::function<std::vector<std::string>(const std::string& folder)>;

struct ClientConf {
    // Every file the library would open is missing, unreadable or a regular file, and no
    // include goes deeper than the library could safely follow.
    bool safe = true;
    // The settings of every file read, includes in place and the .d folder's files after the
    // main file, one file's text on lines of its own. Files that are not safe to read give
    // nothing.
    std::string text;
};

// The deepest chain of includes followed, and the most files read in all: a deeper chain (as
// a file including itself makes) or more files count as not safe, and what lies beyond is
// left out.
inline constexpr int maxIncludeDepth = 8;
inline constexpr int maxConfFiles = 64;

ClientConf readClientConf(const std::vector<std::string>& candidates, const ReadConfFile& read,
                          const ListFolder& list);

// The last value that `text` (one or more client.conf files) sets `key` to.
std::optional<std::string> confValue(std::string_view text, std::string_view key);

// The configuration the library is handed: of `settings` only what changes where it connects
// (the default server, as far as it can try it: see serversForLibrary; whether to try the
// local host and the display's host), and no shared memory, which listing streams does not
// need and which would have it make and clear segments in /dev/shm.
std::string libraryClientConf(std::string_view settings);

} // namespace voxwatch::pulse
