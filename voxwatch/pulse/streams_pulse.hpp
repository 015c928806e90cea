#pragma once

// What a sound server's recording streams make of the audio objects: one process object per
// client with recording streams.

#include "object_table_linux.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace voxwatch {

// One recording stream of a sound server: the client that opened it (none for streams the
// server made itself), the source it records from (none while it is linked to no source), and
// whether it is corked (paused).
struct RecordingStream {
    std::optional<std::uint32_t> client;
    std::optional<std::uint32_t> source;
    bool corked = false;
};

// Whether a stream records at all: it is not corked and is linked to a source.
bool live(const RecordingStream& stream);
bool anyLive(const std::vector<RecordingStream>& streams);

// The process objects of a sound server: one per client with recording streams (and one per
// client-less stream), in the order the streams come, listed on `systemObject`. A process
// is running input when one of its streams is live and records from a source that is not
// among `monitors`, the sources that record what the server's outputs play.
ObjectTable processObjectTable(const std::vector<RecordingStream>& streams,
                               const std::vector<std::uint32_t>& monitors);

} // namespace voxwatch
