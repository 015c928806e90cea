#pragma once

// The parts of an X server's answers that the Linux backend reads, taken from the bytes as the
// server sent them and checked against their lengths: a server that claims more than it sends
// yields the whole items it did send and nothing beyond them. Plain values only, so each reader
// is tested and fuzzed without a server. Numbers are in this machine's byte order, which the
// connection asks the server to use.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace handpulse::x11 {

using Bytes = std::span<const std::uint8_t>;

// The root window of screen `screen` in the connection set-up (the server's whole answer to the
// connection request, its 8-byte header included); nothing when the set-up does not hold that
// screen whole.
std::optional<std::uint32_t> rootWindow(Bytes setup, int screen);

struct DeviceInfo {
    std::uint16_t id = 0;
    bool master = false;                   // a master pointer or keyboard
    std::vector<std::uint16_t> scrollAxes; // the valuators that scroll, as the device lists them
};

// The devices of an XIQueryDevice reply (its 32-byte header included), in reply order. The walk
// ends at the first device that does not lie whole within the reply or has a class too short
// to step over.
std::vector<DeviceInfo> deviceList(Bytes reply);

// How many of `stream`'s first bytes (the server's bytes after the connection set-up) make whole
// packets: errors and events are 32 bytes, a reply and a generic event 32 bytes and as many
// four-byte words more as their length field says. Nothing when a packet among them, or the
// first one not whole, claims more than `maxPacket` bytes, which no answer handpulse asks for
// comes near.
std::optional<std::size_t> wholePackets(Bytes stream, std::size_t maxPacket);

// Whether an XIGetProperty reply (its 32-byte header included) holds an 8-bit value whose first
// item is present and not 0.
bool firstItemSet(Bytes reply);

} // namespace handpulse::x11
