#pragma once

// An X display of its own that relays every connection to a real server and keeps what the
// clients send, so a test can tell what a program said to the server.

#include "socket_proxy.hpp"

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace focusline_e2e {

class RecordingDisplay {
public:
    // Relays to the server of display `serverDisplay` (":N"), on a display number of its own.
    explicit RecordingDisplay(const std::string& serverDisplay);
    ~RecordingDisplay();
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    const std::string& display() const { return reserved_.display(); }
    // Everything clients have sent so far, all connections one after the other.
    std::string sent() const;
    // How many connections have ended; all they sent is in sent().
    std::size_t ended() const;

private:
    void relay();

    testsupport::ReservedDisplay reserved_;
    std::filesystem::path server_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::string sent_;
    std::size_t ended_ = 0;
    std::thread thread_;
};

} // namespace focusline_e2e
