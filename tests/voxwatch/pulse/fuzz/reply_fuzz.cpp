// The native-protocol conversation on any bytes a server could send: framing, the replies to
// the authentication and the name, and the lists of streams and sources at whatever version
// the server claims. The bytes are taken whole and again one at a time; both must end the same
// way, with the same answer and the same requests made after the opening (the streams' list
// at most once more, each source recorded from described once), and every monitor must be the
// source of a live stream. Seeded with what PulseAudio and PipeWire sent.

#include "conversation_pulse.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace voxwatch::pulse {
namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

struct Outcome {
    Ending ending = Ending::underway;
    std::vector<RecordingStream> streams;
    std::vector<std::uint32_t> monitors;
    Bytes sent;
};

Outcome converse(ByteView stream, std::size_t piece) {
    Conversation conversation(Cookie{});
    conversation.opening();
    Outcome outcome;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const Bytes more =
            conversation.received(stream.subspan(at, std::min(piece, stream.size() - at)));
        outcome.sent.insert(outcome.sent.end(), more.begin(), more.end());
    }
    outcome.ending = conversation.ending();
    outcome.streams = conversation.streams();
    outcome.monitors = conversation.monitors();
    return outcome;
}

bool sameStreams(const std::vector<RecordingStream>& a, const std::vector<RecordingStream>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].client != b[i].client || a[i].source != b[i].source ||
            a[i].corked != b[i].corked) {
            return false;
        }
    }
    return true;
}

// What a conversation asks after its opening: the streams' list at most once more, and
// descriptions of sources, each source once.
void checkAskedLater(const Bytes& sent) {
    FrameSplitter splitter;
    splitter.add(sent);
    int streams = 0;
    std::vector<std::uint32_t> sources;
    while (auto frame = splitter.next()) {
        require(frame->command, "a request off the command channel");
        auto request = readReply(frame->payload);
        require(request.has_value(), "a request without command and tag");
        if (request->command == command::getSourceOutputInfoList) {
            require(request->body.atEnd(), "a list request with more");
            ++streams;
        } else {
            require(request->command == command::getSourceInfo, "a request of another kind");
            const auto index = request->body.u32();
            require(index && request->body.skip(Field::string) && request->body.atEnd(),
                    "a source asked for by something other than its index");
            require(std::find(sources.begin(), sources.end(), *index) == sources.end(),
                    "a source asked for twice");
            sources.push_back(*index);
        }
    }
    require(streams <= 1, "the streams asked for again twice");
}

} // namespace
} // namespace voxwatch::pulse

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxwatch;
    using namespace voxwatch::pulse;
    const ByteView stream(data, size);
    const Outcome whole = converse(stream, std::max<std::size_t>(size, 1));
    const Outcome bytewise = converse(stream, 1);
    require(whole.ending == bytewise.ending, "the ending depends on how the bytes came");
    require(sameStreams(whole.streams, bytewise.streams), "the streams depend on the pieces");
    require(whole.monitors == bytewise.monitors, "the monitors depend on the pieces");
    require(whole.sent == bytewise.sent, "the requests asked again depend on the pieces");
    checkAskedLater(whole.sent);
    if (whole.ending != Ending::answered) {
        require(whole.streams.empty() && whole.monitors.empty(), "an answer without an end");
    }
    for (std::uint32_t monitor : whole.monitors) {
        require(
            std::any_of(whole.streams.begin(), whole.streams.end(),
                        [&](const RecordingStream& s) { return live(s) && s.source == monitor; }),
            "a monitor no live stream records from");
    }
    return 0;
}
