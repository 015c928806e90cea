#pragma once

// A private desktop session that test clients run in: sway, KWin or GNOME Shell, each with a
// runtime folder of its own, run by the session's user (see session_user.hpp).

#include "process.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class DesktopSession {
public:
    virtual ~DesktopSession() = default;

    virtual const std::filesystem::path& runtimeDir() const = 0;
    // A copy of the program at `path` in the runtime folder, runnable by the session's user;
    // made once, then shared.
    virtual std::filesystem::path install(const std::filesystem::path& path) const = 0;
    // `argv` as the session's user runs it.
    virtual std::vector<std::string> clientCommand(std::vector<std::string> argv) const = 0;
    // The environment of the session's clients.
    virtual Environment clientEnv() const = 0;
};

} // namespace testsupport
