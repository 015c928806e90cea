#pragma once

// What the private desktop sessions of the tests share. Compositors will not run as root, so
// when a test runs as root, a session and its clients run as `nobody`, who owns the session's
// runtime folder; root's own programs can still reach its sockets.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A new runtime folder `<kind>-test-XXXXXX` under $TMPDIR (or /tmp), mode 700, the session
// user's.
std::filesystem::path makeSessionRuntimeDir(const std::string& kind);

// Gives `path` to the session user (when the test runs as root).
void handToSessionUser(const std::filesystem::path& path);

// `argv` as the session user runs it, in /. setpriv changes the user and env the folder, each
// then running the next itself, so the process started is the program, and stopping it by its
// id stops exactly that.
std::vector<std::string> asSessionUser(std::vector<std::string> argv);

// A copy of the program at `path` in `runtime`/bin, where the session user can run it whatever
// the folders above the build tree allow; made once, then shared.
std::filesystem::path installForSession(const std::filesystem::path& runtime,
                                        const std::filesystem::path& path);

} // namespace testsupport
