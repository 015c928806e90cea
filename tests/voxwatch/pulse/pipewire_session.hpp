#pragma once

// A private PipeWire session for the end-to-end tests, in a private folder: a session bus,
// the PipeWire daemon, its session manager (WirePlumber) and its PulseAudio-protocol server
// (pipewire-pulse), each a child of the test, stopped by its id. It has a virtual microphone
// ("vmic", the default source) and a null sink ("nullsink", whose monitor is
// "nullsink.monitor"); pipewire-pulse listens on the session's default socket.

#include "process.hpp"
#include "temp_dir.hpp"

#include <memory>
#include <string>
#include <vector>

namespace voxwatch::testing_support {

class PipeWireSession {
public:
    // Starts the session and returns once pipewire-pulse answers and lists both devices;
    // throws when it does not.
    PipeWireSession();
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // The environment of a client of this session: private HOME, XDG_RUNTIME_DIR and session
    // bus, no PULSE_SERVER (the default socket is the session's), no X display, and none of
    // the variables through which a user's own PipeWire or PulseAudio set-up would leak in.
    testsupport::Environment env() const;

    // Adds an Audio/Duplex node "duplex" (an input and an output in one node), and waits
    // until pipewire-pulse lists its source.
    void addDuplexNode();

    // Makes `source` the default source, which a recorder without a device records from.
    void setDefaultSource(const std::string& source);

    // Whether pipewire-pulse lists a source of that name.
    bool hasSource(const std::string& name) const;

private:
    testsupport::Child& start(const std::vector<std::string>& argv);
    std::string logs() const;
    void require(bool condition, const std::string& what) const;
    void pactl(const std::vector<std::string>& args) const;

    testsupport::TempDir dir_;
    std::string busAddress_;
    std::vector<std::unique_ptr<testsupport::Child>> children_; // in the order started
};

} // namespace voxwatch::testing_support
