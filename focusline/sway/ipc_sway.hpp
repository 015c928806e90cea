#pragma once

// The framing of sway's IPC: every message is a 14-byte header (the magic "i3-ipc", then the
// payload's length and the message type, little-endian 32-bit numbers) followed by the payload.
// The request is built here and the reply taken apart here, a chunk of bytes at a time as the
// socket hands them over, so the whole exchange can be checked without a socket.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace focusline::sway {

inline constexpr std::size_t headerSize = 14;
inline constexpr std::uint32_t getTree = 4; // the message type of GET_TREE and of its reply

// The longest reply payload accepted: far beyond any real desktop's tree, so a tree is never
// refused for its size, while a peer announcing gigabytes cannot make the run hold them.
inline constexpr std::uint32_t replyLimit = 32 * 1024 * 1024;

// A request of `type` with an empty payload.
std::string request(std::uint32_t type);

// Collects one reply of the expected type. Bytes past the reply are left alone (sway sends
// nothing unasked for on a connection that has subscribed to no events). The socket's bytes
// can be received straight into the reader's own buffer (room(), then received()), so a large
// tree is not copied on its way to the parser.
class ReplyReader {
public:
    enum class State {
        reading,  // more bytes are needed
        complete, // payload() holds the whole payload
        malformed // wrong magic, wrong type, or a length beyond replyLimit
    };

    explicit ReplyReader(std::uint32_t type) : type_(type) {}

    // Where the next bytes from the peer go: never more than the reply still needs, so nothing
    // past it is taken; empty once the reply is complete or malformed.
    std::span<char> room();
    // Counts `count` bytes written at the start of room().
    void received(std::size_t count);

    // Takes the next bytes from the peer by copying them in; how many of them belong to the
    // reply.
    std::size_t take(std::string_view bytes);

    State state() const { return state_; }
    // The payload, once complete; it may be parsed in place.
    std::string& payload() { return payload_; }
    // How many more bytes the reply needs (0 once it is complete or malformed).
    std::size_t wanted() const;

private:
    void checkHeader();

    std::uint32_t type_;
    State state_ = State::reading;
    std::array<char, headerSize> header_{};
    std::size_t headerFilled_ = 0;
    std::string payload_;           // its size is what has been made room for so far
    std::size_t payloadFilled_ = 0; // of which this much has been received
    std::size_t length_ = 0;
};

} // namespace focusline::sway
