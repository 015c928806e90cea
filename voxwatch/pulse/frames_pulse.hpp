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

// The longest payload taken from a server. Listing a few hundred streams or sources takes
// well under a MiB; a longer payload is left to the client library.
inline constexpr std::uint32_t maxPayload = 4u << 20;

// A command payload with its header before it.
Bytes commandFrame(const Bytes& payload);

struct Frame {
    bool command = false; // on the command channel, with offsets and flags 0
    Bytes payload;
};

// Cuts the bytes that come from a server, in pieces of any size, into frames. Holds at most
// one frame's bytes at a time.
class FrameSplitter {
public:
    void add(ByteView data) { pending_.insert(pending_.end(), data.begin(), data.end()); }

    // The next whole frame; nothing while it has not all come, or once a header has announced
    // a payload longer than maxPayload.
    std::optional<Frame> next();

    bool oversized() const { return oversized_; }

private:
    Bytes pending_;
    bool oversized_ = false;
};

} // namespace voxwatch::pulse
