#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// How a connection ends once the service has sent as many bytes as it may.
enum class Ending {
    cut,   // both sides are closed, as if the service had died there
    stall, // nothing more is relayed either way, and both sides stay open, as if the service
           // had frozen there
};

// Relays a Unix-socket service (an X server, a sound server) through a socket of its own and
// cuts (or stalls) each connection once the service has sent `cutAfterServerBytes` bytes over
// it: exactly those bytes reach the client, then the connection ends as `ending` says, at that
// point of the conversation. The first `sparedConnections` connections are spared the cut.
// Without a cut it relays faithfully. It runs on a thread of the test process and stops when
// the object goes away.
class SocketProxy {
public:
    SocketProxy(std::filesystem::path listenPath, std::filesystem::path servicePath,
                std::optional<std::size_t> cutAfterServerBytes = std::nullopt,
                std::size_t sparedConnections = 0, Ending ending = Ending::cut);
    ~SocketProxy();
    SocketProxy(const SocketProxy&) = delete;
    SocketProxy& operator=(const SocketProxy&) = delete;

    const std::filesystem::path& path() const { return listenPath_; }
    // Bytes the service has sent over all connections so far.
    std::size_t serverBytes() const { return serverBytes_.load(); }
    // Whether a connection has been cut.
    bool cut() const { return cut_.load(); }
    // The bytes the service has sent over each connection so far, in the order they came.
    std::vector<std::size_t> serverBytesByConnection() const;

private:
    void serve();

    std::filesystem::path listenPath_;
    std::filesystem::path servicePath_;
    std::optional<std::size_t> cutAfter_;
    std::size_t spared_ = 0;
    Ending ending_ = Ending::cut;
    mutable std::mutex mutex_;
    std::vector<std::size_t> byConnection_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<std::size_t> serverBytes_{0};
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

// Connects to a Unix socket; -1 when nothing listens there.
int connectUnix(const std::filesystem::path& path);

// A listening Unix socket at `path`, closed on exec; -1 when it cannot be made.
int listenUnix(const std::filesystem::path& path);

// Sends all of `size` bytes without raising SIGPIPE; false when the peer is gone.
bool sendAll(int fd, const char* data, std::size_t size);

} // namespace testsupport

namespace testsupport {

class XServer;

// An X display number nobody uses, held as X servers hold theirs: by its lock file
// /tmp/.X<n>-lock, which names the holder's pid. For the test's own servers and relays, which
// listen at socketPath(); the lock and that socket are removed when the object goes away.
class ReservedDisplay {
public:
    ReservedDisplay();
    ~ReservedDisplay();
    ReservedDisplay(const ReservedDisplay&) = delete;
    ReservedDisplay& operator=(const ReservedDisplay&) = delete;

    const std::string& display() const { return display_; }
    const std::filesystem::path& socketPath() const { return socket_; }

private:
    std::filesystem::path lock_;
    std::filesystem::path socket_;
    std::string display_;
};

// An X display of its own (a ReservedDisplay) that relays to `server` through a SocketProxy,
// so a test can cut (or stall) the X connection of a client at a chosen byte.
class ProxiedDisplay {
public:
    explicit ProxiedDisplay(const XServer& server,
                            std::optional<std::size_t> cutAfterServerBytes = std::nullopt,
                            std::size_t sparedConnections = 0, Ending ending = Ending::cut);
    ~ProxiedDisplay();
    ProxiedDisplay(const ProxiedDisplay&) = delete;
    ProxiedDisplay& operator=(const ProxiedDisplay&) = delete;

    const std::string& display() const { return reserved_.display(); }
    SocketProxy& proxy() { return *proxy_; }

private:
    ReservedDisplay reserved_;
    std::unique_ptr<SocketProxy> proxy_;
};

} // namespace testsupport
