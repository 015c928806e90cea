#pragma once

// A private PulseAudio server for the end-to-end tests, in a private folder, with one null
// source ("nullmic") and one null sink ("nullsink", whose monitor is "nullsink.monitor").

#include "process.hpp"
#include "temp_dir.hpp"

#include <filesystem>
#include <memory>

namespace voxwatch::testing_support {

class PulseServer {
public:
    // Whom the server lets in: any client, or only clients of its own user (known by their
    // credentials) and those that show its cookie.
    enum class Admits { anyone, ownUserOrCookie };

    // Starts the server and returns once it answers clients; throws when it does not. A
    // server that asks for its cookie has its socket where other users can reach it.
    explicit PulseServer(Admits admits = Admits::anyone);

    // The environment of a client of this server: PULSE_SERVER names its socket, HOME and
    // XDG_RUNTIME_DIR are private, and no X display is there to find another server through.
    testsupport::Environment env() const;

    testsupport::Child& process() { return *server_; }

    // The server's socket, for a client that reaches it some other way (through a proxy).
    std::filesystem::path socket() const { return dir_.path() / "s"; }

    // The cookie a server that asks for one made, readable by its own user only.
    std::filesystem::path cookie() const { return dir_.path() / "cookie"; }

private:
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::Child> server_;
};

// The environment of a client that finds no server through any variable: HOME and
// XDG_RUNTIME_DIR point to the given private folders, and PULSE_* and DISPLAY are unset.
testsupport::Environment noServerEnv(const std::filesystem::path& home,
                                     const std::filesystem::path& runtime);

} // namespace voxwatch::testing_support
