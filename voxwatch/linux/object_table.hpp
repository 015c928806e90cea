#pragma once

// Audio objects made up from plain facts, for systems whose sound stack has no audio object
// model of its own. The table answers the two property reads as the platform's audio objects
// do, so the decision runs unchanged on top of it.

#include "audio_prop.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace voxwatch {

// Status of a read of an object the table does not hold ("!obj"), and of a property that
// object does not have ("who?").
inline constexpr Status badObject = static_cast<Status>(fourCC("!obj"));
inline constexpr Status unknownProperty = static_cast<Status>(fourCC("who?"));

class ObjectTable {
public:
    // Gives `object` the property `selector` in `scope` (element 0) with these values.
    void set(AudioObjectID object, Selector selector, Scope scope,
             std::vector<std::uint32_t> values);

    Status dataSize(AudioObjectID object, const PropertyAddress& address,
                    std::uint32_t& size) const;
    // Writes as many whole values as the room in `size` holds and stores the bytes written.
    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) const;

private:
    Status find(AudioObjectID object, const PropertyAddress& address,
                const std::vector<std::uint32_t>*& values) const;

    using Key = std::tuple<AudioObjectID, Selector, Scope>;
    std::map<Key, std::vector<std::uint32_t>> properties_;
    std::map<AudioObjectID, bool> objects_;
};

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

// One PCM device of a sound card, one direction: capture or playback, with the status text of
// each of its substreams.
struct PcmDevice {
    bool capture = false;
    std::vector<std::string> substreamStatus;
};

// Whether a substream status text says the substream is running ("state: RUNNING").
bool substreamRunning(std::string_view status);

// The devices, in the order given, listed on `systemObject`: a capture PCM has one input
// stream per substream and no output stream, a playback PCM the reverse; a device is running
// somewhere when one of its substreams is running.
ObjectTable deviceObjectTable(const std::vector<PcmDevice>& pcms);

} // namespace voxwatch
