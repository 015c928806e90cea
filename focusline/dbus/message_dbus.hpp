#pragma once

// The D-Bus wire format, as far as focusline speaks it: the greeting a client opens with
// (SASL EXTERNAL, the identity taken from the socket's credentials), method calls with text
// arguments, the answers a client gives to calls made to it, and the messages a bus sends,
// whatever their signature. Plain bytes in and out, so all of it can be checked without a bus.

#include "fields_dbus.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::dbus {

// The longest message read or written: far beyond any answer focusline asks for (a window
// title of a megabyte and more fits), so that a peer announcing the format's 128 MiB cannot
// make a run wait for and hold them.
inline constexpr std::size_t messageLimit = 4 * 1024 * 1024;

// Every message starts with 16 bytes that tell how long it is.
inline constexpr std::size_t fixedHeaderSize = 16;

enum class MessageType : std::uint8_t {
    methodCall = 1,
    methodReturn = 2,
    error = 3,
    signal = 4,
};

// Header flags.
inline constexpr std::uint8_t noReplyExpected = 0x1;
inline constexpr std::uint8_t noAutoStart = 0x2;

// A message as read: the header fields focusline looks at and the body's top-level values.
// A field the message does not carry is empty. `type` may be one of no known kind, which a
// reader must ignore.
struct Message {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::optional<std::uint32_t> replySerial;
    std::string path;
    std::string interface;
    std::string member;
    std::string errorName;
    std::string destination;
    std::string sender;
    std::string signature;
    Fields body;

    bool is(MessageType kind) const { return type == static_cast<std::uint8_t>(kind); }
};

// Where a method call goes; an empty interface is left out of the message.
struct CallTarget {
    std::string_view destination;
    std::string_view path;
    std::string_view interface;
    std::string_view member;
};

// A method call (little-endian) whose arguments are all strings; nothing when a name or an
// argument is not text the format allows (not UTF-8, or holding a NUL) or the message would
// be longer than messageLimit.
std::optional<std::string> methodCall(std::uint32_t serial, const CallTarget& target,
                                      const std::vector<std::string>& args, std::uint8_t flags);

// An empty method return to the call `replySerial` from `destination` (no destination when
// empty: a call that came without a sender).
std::string methodReturn(std::uint32_t serial, std::uint32_t replySerial,
                         std::string_view destination);

// An error answering the call `replySerial`, its name and a one-string text; nothing when the
// name or the text is not allowed text.
std::optional<std::string> errorReturn(std::uint32_t serial, std::uint32_t replySerial,
                                       std::string_view destination, std::string_view name,
                                       std::string_view text);

// How long the message starting with `start` (its first fixedHeaderSize bytes at least) is in
// all; nothing when the bytes do not start a message (byte order, protocol version) or it is
// longer than messageLimit.
std::optional<std::size_t> messageLength(std::string_view start);

// The message that is `bytes`, exactly; nothing when it breaks the format: a length that does
// not match, a value running past its end, a bad signature, a boolean other than 0 or 1, a
// text without its terminating NUL or holding one, a header field of the wrong type or twice,
// a header field its kind requires missing, a body its signature does not fill exactly, or
// containers nested deeper than the format allows. Values are read in the message's own byte
// order; texts are kept as the bytes they are. In the body, texts (strings, object paths,
// signatures), booleans and integers up to 64 bits signed become fields of their own; any
// other value (an unsigned 64-bit integer, a double, a file descriptor, a container) is
// skipped and known by its place only.
std::optional<Message> readMessage(std::string_view bytes);

// What a client sends before its first message, all at once: the NUL byte, AUTH EXTERNAL
// without an initial response, the empty DATA that answers the bus's empty challenge (the bus
// takes the identity from the socket's credentials, so the client's own idea of its uid,
// wrong inside a user namespace, never comes into it), and BEGIN. The bus reads it line by
// line, so messages may follow at once.
inline constexpr std::string_view greeting{"\0AUTH EXTERNAL\r\nDATA\r\nBEGIN\r\n", 29};

// The bus's answer to the greeting, read from the start of what it sent: at most one DATA
// line (its empty challenge), then OK and the bus's id.
struct AuthReply {
    enum class State {
        reading,  // no decision yet: more bytes are needed
        accepted, // `guid` holds the bus's id; `length` bytes belong to the answer
        refused,  // REJECTED, ERROR, anything else, or lines longer than an answer's
    };
    State state = State::reading;
    std::size_t length = 0;
    std::string guid;
};
AuthReply readAuthReply(std::string_view bytes);

} // namespace focusline::dbus
