#pragma once

// A stand-in PulseAudio-protocol server on a Unix socket of its own, on threads of the test,
// that says what its script says: for servers that stay silent, stall, flood or lie. Each
// connection runs the script on a thread of its own until the script returns, the client
// hangs up or the server is stopped (when the object goes away).

#include "tagged_bytes.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace voxwatch::testing_support {

using pulse::fixture::Bytes;

// One connection, as a script sees it.
class Peer {
public:
    Peer(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    struct Request {
        std::uint32_t command = 0;
        std::uint32_t tag = 0;
        Bytes payload; // the whole payload, command and tag included
    };
    // The client's next request; nothing once it hangs up or the server stops.
    std::optional<Request> next();
    // False once the client is gone or the server stops.
    bool send(const Bytes& bytes);
    // Waits, saying nothing, until the client hangs up or the server stops.
    void holdOn();
    bool stopping() const { return stopping_; }

private:
    bool receive(std::uint8_t* into, std::size_t size);

    int fd_;
    const std::atomic<bool>& stopping_;
};

using Script = std::function<void(Peer&)>;

class FakePulseServer {
public:
    FakePulseServer(std::filesystem::path path, Script script);
    ~FakePulseServer();
    FakePulseServer(const FakePulseServer&) = delete;
    FakePulseServer& operator=(const FakePulseServer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string address() const { return "unix:" + path_.string(); }
    int connections() const { return connections_; }

private:
    void acceptAll();

    std::filesystem::path path_;
    Script script_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

namespace command {
inline constexpr std::uint32_t auth = 8;
inline constexpr std::uint32_t setClientName = 9;
inline constexpr std::uint32_t getSourceInfo = 23;
inline constexpr std::uint32_t getSourceInfoList = 24;
inline constexpr std::uint32_t getSourceOutputInfoList = 32;
} // namespace command

// A server that answers as PulseAudio does (version 35): the authentication, the name, the
// streams' list with `streams` (entries), each source described and the sources' list from
// `sources` (entries by index), every other request with an error.
struct Listing {
    Bytes streams;
    std::vector<std::pair<std::uint32_t, Bytes>> sources;
};
Script answering(Listing listing);

// Answers the authentication and the name as `answering` does, then runs `then`.
Script afterHandshake(std::function<void(Peer&)> then);

} // namespace voxwatch::testing_support
