#pragma once

// A stand-in X server on a display of its own that speaks only what handpulse asks of a server:
// the connection set-up, QueryExtension, InternAtom, GetInputFocus, and the XInput requests
// XIQueryVersion, XISelectEvents, XIQueryDevice and XIGetProperty; anything else gets an error.
// Its answers are whatever the test gives it, bogus ones included, and it sends the events the
// test hands it. It counts the requests it is sent. It serves on a thread of the test process
// and stops when the object goes away.

#include "socket_proxy.hpp"
#include "x_bytes.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace handpulse::testing {

inline constexpr std::uint32_t standInRoot = 0x100;
inline constexpr std::uint8_t standInXInputOpcode = 131;

// XInput event numbers.
inline constexpr std::uint16_t hierarchyEvent = 11;
inline constexpr std::uint16_t rawKeyPressEvent = 13;
inline constexpr std::uint16_t rawButtonPressEvent = 15;
inline constexpr std::uint16_t rawButtonReleaseEvent = 16;
inline constexpr std::uint16_t rawMotionEvent = 17;

// XInput request numbers.
inline constexpr std::uint8_t xiQueryDevice = 48;
inline constexpr std::uint8_t xiGetProperty = 59;

struct StandInAnswers {
    std::vector<std::uint8_t> setup = connectionSetup({{standInRoot, {1}}});
    std::uint16_t xinputMinor = 2;
    // The XIQueryDevice reply; its sequence number is filled in when it is sent.
    std::vector<std::uint8_t> devices = queryDeviceReply(0, {});
    // XIGetProperty replies by device id; a device not named has no such property.
    std::map<std::uint16_t, std::vector<std::uint8_t>> properties;
};

class FakeXServer {
public:
    explicit FakeXServer(StandInAnswers answers);
    ~FakeXServer();
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    const std::string& display() const { return reserved_.display(); }

    // Sends `events` (each 32 bytes or more) to every client, in order, with the sequence
    // number of the client's latest request.
    void send(const std::vector<std::vector<std::uint8_t>>& events);
    // What the next XIQueryDevice and XIGetProperty requests are answered with.
    void answer(StandInAnswers answers);
    // How many XInput requests of number `minor` the clients have sent.
    int xinputRequests(std::uint8_t minor) const;

private:
    struct Client;
    void serve();
    bool handle(Client& client);
    std::vector<std::uint8_t> answerTo(Client& client, const std::vector<std::uint8_t>& request);

    testsupport::ReservedDisplay reserved_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_; // guards what follows
    StandInAnswers answers_;
    std::vector<std::vector<std::uint8_t>> pending_;
    std::map<std::uint8_t, int> xinputCounts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A raw XInput event from device `source`: `maskWords` valuator mask words, each set bit
// followed by its two axis values, as a server sends them.
std::vector<std::uint8_t> rawEvent(std::uint16_t type, std::uint16_t source,
                                   std::uint32_t detail = 0,
                                   const std::vector<std::uint32_t>& maskWords = {});

// A device hierarchy change without its device list.
std::vector<std::uint8_t> hierarchyChanged();

} // namespace handpulse::testing
