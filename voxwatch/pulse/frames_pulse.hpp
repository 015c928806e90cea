#pragma once

// The frames of the native protocol: each payload goes after a 20-byte header of five
// big-endian words (the payload's length, the channel, two offset words and the flags).
// Commands and their replies go on the command channel with offsets and flags 0.

#include "tagstruct_pulse.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace voxwatch::pulse {

inline constexpr std::size_t headerSize = 20;
inline constexpr std::uint32_t commandChannel = 0xFFFFFFFF;

// The longest payload taken from a server, as long as the client library takes: a list of a
// few hundred streams takes well under a MiB, and of some 200,000 streams the whole of it. A
// longer payload is left to the library (which refuses it too).
inline constexpr std::uint32_t maxPayload = 16u << 20;

// A command payload with its header before it.
Bytes commandFrame(const Bytes& payload);

struct Frame {
    bool command = false; // on the command channel, with offsets and flags 0
    Bytes payload;
};

// Cuts the bytes that come from a server, in pieces of any size, into frames. Holds the
// bytes of at most one frame and of the piece that completed it; taking a frame costs its own
// length, however many frames came in one piece.
class FrameSplitter {
public:
    void add(ByteView data);

    // The next whole frame; nothing while it has not all come, or once a header has announced
    // a payload longer than maxPayload.
    std::optional<Frame> next();

    bool oversized() const { return oversized_; }

private:
    Bytes pending_;
    std::size_t taken_ = 0; // the bytes at the front of pending_ already cut into frames
    bool oversized_ = false;
};

} // namespace voxwatch::pulse
