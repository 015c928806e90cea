#pragma once

// One conversation with a PulseAudio-protocol server over the native protocol, as plain
// bytes in and out: authenticate, name the client, list the recording streams, and describe
// the sources the live ones record from (to tell monitors from inputs).
//
// The authentication, the name and the streams' list go out together. PulseAudio answers
// them in order, in one round trip. PipeWire's server answers a list asked before it has
// finished naming the client at once, with nothing in it, and names the client later: a list
// answered before the name is asked again. The sources are asked for once the streams are in,
// each source recorded from by a live stream on its own, all in one piece: PulseAudio asks
// each source it describes for its latency, a round trip to the source's own thread, before
// it sends the replies of everything it has read; asked with the others, or as a list of all
// sources, that would hold back the streams and cost every source. An idle server needs no
// sources at all.
//
// What the server says decides the ending: the streams and monitors once it has answered; not
// known when a reply is malformed or an error to a list (the client library would fare no
// better); not handled when the server says something this conversation does not expect (an
// error to the authentication or the name, a version it cannot read, a frame off the command
// channel or too long, a reply to nothing asked), which is for the client library to try.

#include "frames_pulse.hpp"
#include "messages_pulse.hpp"
#include "streams_pulse.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace voxwatch::pulse {

enum class Ending { underway, answered, notKnown, notHandled };

class Conversation {
public:
    explicit Conversation(const Cookie& cookie) : cookie_(cookie) {}

    // The requests to send once connected, in one piece.
    Bytes opening();

    // Takes the next bytes from the server (any piece of the stream) and returns the
    // requests they call for, mostly none (those made before the conversation ended in the
    // same piece are pointless to send, but given all the same). Once the conversation has
    // ended, bytes are ignored.
    Bytes received(ByteView data);

    Ending ending() const { return ending_; }

    // What the server answered, once it has: its recording streams, and those of the sources
    // live streams record from that are monitors.
    const std::vector<RecordingStream>& streams() const { return streams_; }
    const std::vector<std::uint32_t>& monitors() const { return monitors_; }

private:
    // A list request: its tag while it awaits its reply, and whether a reply came before the
    // client was named.
    struct ListAsked {
        std::uint32_t list = 0;
        std::optional<std::uint32_t> tag;
        bool tooEarly = false;
    };

    Bytes frame(const Reply& reply);
    Bytes onAuthenticated(const Reply& reply);
    Bytes onNamed(const Reply& reply);
    Bytes onStreams(const Reply& reply);
    Bytes onSource(const Reply& reply, std::uint32_t index);
    Bytes describeSources();
    Bytes ask(ListAsked& asked);
    Bytes end(Ending ending);

    Cookie cookie_;
    FrameSplitter splitter_;
    Ending ending_ = Ending::underway;
    std::uint32_t nextTag_ = 0;
    std::optional<std::uint32_t> authTag_;
    std::optional<std::uint32_t> nameTag_;
    std::optional<std::uint32_t> version_;
    bool named_ = false;
    ListAsked streamsAsked_{command::getSourceOutputInfoList, std::nullopt, false};
    // The sources asked about, by the tags of the requests still awaiting their replies.
    std::unordered_map<std::uint32_t, std::uint32_t> sourcesAsked_;
    // What is read on the way, kept apart until it is the whole answer.
    std::vector<RecordingStream> listed_; // with live streams, awaiting their sources
    std::vector<std::uint32_t> monitorsFound_;
    std::vector<RecordingStream> streams_;
    std::vector<std::uint32_t> monitors_;
};

} // namespace voxwatch::pulse
