#pragma once

// An X display of its own that relays every connection to a real server and keeps what the
// clients send, so a test can tell what a program said to the server.

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace focusline_e2e {

class RecordingDisplay {
public:
    // Relays to the server of display `serverDisplay` (":N"). The display number is one nobody
    // uses, held by its lock file as X servers hold theirs.
    explicit RecordingDisplay(const std::string& serverDisplay);
    ~RecordingDisplay();
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    const std::string& display() const { return display_; }
    // Everything clients have sent so far, all connections one after the other.
    std::string sent() const;
    // How many connections have ended; all they sent is in sent().
    std::size_t ended() const;

private:
    void relay();

    std::filesystem::path lock_;
    std::filesystem::path socket_;
    std::filesystem::path server_;
    std::string display_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::string sent_;
    std::size_t ended_ = 0;
    std::thread thread_;
};

} // namespace focusline_e2e
