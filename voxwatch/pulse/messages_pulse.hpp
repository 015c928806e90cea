#pragma once

// The requests voxwatch makes of a PulseAudio-protocol server over the native protocol, and
// the readers of their replies: authenticating, naming the client, listing the recording
// streams and describing a source. A reply's payload starts with its command (a reply or an error)
// and the tag of the request it answers.

#include "streams_pulse.hpp"
#include "tagstruct_pulse.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace voxwatch::pulse {

namespace command {
inline constexpr std::uint32_t error = 0;
inline constexpr std::uint32_t reply = 2;
inline constexpr std::uint32_t auth = 8;
inline constexpr std::uint32_t setClientName = 9;
inline constexpr std::uint32_t getSourceInfo = 23;
inline constexpr std::uint32_t getSourceOutputInfoList = 32;
} // namespace command

// The protocol versions the readers know. A connection speaks the lower of the client's and
// the server's version, and the client offers the newest it knows, so only a server older
// than the oldest here answers in a way they cannot read.
inline constexpr std::uint32_t newestVersion = 35;
inline constexpr std::uint32_t oldestVersion = 22;

inline constexpr std::size_t cookieSize = 256;
using Cookie = std::array<std::uint8_t, cookieSize>;

// The payloads of the requests.
Bytes authRequest(std::uint32_t tag, const Cookie& cookie);
Bytes setClientNameRequest(std::uint32_t tag, std::string_view name);
Bytes listRequest(std::uint32_t list, std::uint32_t tag);
// Describing one source, by its index.
Bytes sourceRequest(std::uint32_t tag, std::uint32_t index);

// The error code of an error reply ("no such entity" for a source that is gone).
inline constexpr std::uint32_t errorNoEntity = 5;
std::optional<std::uint32_t> readErrorCode(TagReader body);

// A payload from the server, its command and tag read. The body reads from the payload,
// which must outlive it.
struct Reply {
    std::uint32_t command = 0;
    std::uint32_t tag = 0;
    TagReader body;
};
std::optional<Reply> readReply(ByteView payload);

// The version the connection speaks, from the reply to the authentication (the server's
// version; flags in its upper half), or nothing when the reply is malformed.
std::optional<std::uint32_t> readAuthReply(TagReader body);

// Whether the reply to naming the client is well formed (it holds the client's index).
bool readClientNameReply(TagReader body);

// The recording streams in the reply to listing them, or nothing when it is malformed. (The
// entries are the same in every version the readers know.)
std::optional<std::vector<RecordingStream>> readSourceOutputs(TagReader body);

// Whether the source in the reply to describing one says it is the monitor of an output (a
// sink), or nothing when the reply is malformed.
std::optional<bool> readSourceIsMonitor(TagReader body, std::uint32_t version);

} // namespace voxwatch::pulse
