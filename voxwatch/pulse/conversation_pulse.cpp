#include "conversation_pulse.hpp"

#include <algorithm>
#include <unordered_set>

namespace voxwatch::pulse {
namespace {

void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

bool isError(const Reply& reply) {
    return reply.command == command::error;
}

} // namespace

Bytes Conversation::end(Ending ending) {
    ending_ = ending;
    return {};
}

Bytes Conversation::ask(ListAsked& asked) {
    asked.tag = nextTag_++;
    asked.tooEarly = false;
    return commandFrame(listRequest(asked.list, *asked.tag));
}

Bytes Conversation::opening() {
    authTag_ = nextTag_++;
    nameTag_ = nextTag_++;
    Bytes requests = commandFrame(authRequest(*authTag_, cookie_));
    append(requests, commandFrame(setClientNameRequest(*nameTag_, "voxwatch")));
    append(requests, ask(streamsAsked_));
    return requests;
}

Bytes Conversation::received(ByteView data) {
    Bytes requests;
    if (ending_ != Ending::underway) {
        return requests;
    }
    splitter_.add(data);
    while (ending_ == Ending::underway) {
        std::optional<Frame> next = splitter_.next();
        if (!next) {
            break;
        }
        if (!next->command) {
            end(Ending::notHandled);
            break;
        }
        const std::optional<Reply> reply = readReply(next->payload);
        if (!reply) {
            end(Ending::notKnown);
            break;
        }
        append(requests, frame(*reply));
    }
    if (splitter_.oversized()) {
        end(Ending::notHandled);
    }
    return requests;
}

// Each reply answers the request of its tag, once; a tag answered or never asked ends the
// conversation, as does any other command from the server.
Bytes Conversation::frame(const Reply& reply) {
    if (reply.command != command::reply && !isError(reply)) {
        return end(Ending::notHandled);
    }
    if (reply.tag == authTag_) {
        authTag_.reset();
        return onAuthenticated(reply);
    }
    if (reply.tag == nameTag_ && version_) {
        nameTag_.reset();
        return onNamed(reply);
    }
    if (reply.tag == streamsAsked_.tag) {
        streamsAsked_.tag.reset();
        return onStreams(reply);
    }
    if (const auto asked = sourcesAsked_.find(reply.tag); asked != sourcesAsked_.end()) {
        const std::uint32_t index = asked->second;
        sourcesAsked_.erase(asked);
        return onSource(reply, index);
    }
    return end(Ending::notHandled);
}

Bytes Conversation::onAuthenticated(const Reply& reply) {
    if (isError(reply)) {
        return end(Ending::notHandled);
    }
    version_ = readAuthReply(reply.body);
    if (!version_) {
        return end(Ending::notKnown);
    }
    return *version_ < oldestVersion ? end(Ending::notHandled) : Bytes{};
}

Bytes Conversation::onNamed(const Reply& reply) {
    if (isError(reply)) {
        return end(Ending::notHandled);
    }
    if (!readClientNameReply(reply.body)) {
        return end(Ending::notKnown);
    }
    named_ = true;
    return streamsAsked_.tooEarly ? ask(streamsAsked_) : Bytes{};
}

// Streams listed before the client was named, or before the version was known, are not
// taken: they are asked for again once it is named.
Bytes Conversation::onStreams(const Reply& reply) {
    if (!named_) {
        streamsAsked_.tooEarly = true;
        return {};
    }
    if (isError(reply)) {
        return end(Ending::notKnown);
    }
    std::optional<std::vector<RecordingStream>> read = readSourceOutputs(reply.body);
    if (!read) {
        return end(Ending::notKnown);
    }
    // Without a live stream no source is recorded from, and which are monitors does not
    // matter.
    if (!anyLive(*read)) {
        streams_ = std::move(*read);
        return end(Ending::answered);
    }
    listed_ = std::move(*read);
    return describeSources();
}

// Each source a live stream records from, once.
Bytes Conversation::describeSources() {
    Bytes requests;
    std::unordered_set<std::uint32_t> asked;
    for (const RecordingStream& stream : listed_) {
        if (live(stream) && asked.insert(*stream.source).second) {
            const std::uint32_t tag = nextTag_++;
            sourcesAsked_.emplace(tag, *stream.source);
            append(requests, commandFrame(sourceRequest(tag, *stream.source)));
        }
    }
    return requests;
}

// A source gone since the streams were listed is no monitor, as it would be missing from a
// list of the sources.
Bytes Conversation::onSource(const Reply& reply, std::uint32_t index) {
    std::optional<bool> monitor;
    if (isError(reply)) {
        const auto code = readErrorCode(reply.body);
        monitor = code && *code == errorNoEntity ? std::optional<bool>(false) : std::nullopt;
    } else {
        monitor = readSourceIsMonitor(reply.body, *version_);
    }
    if (!monitor) {
        return end(Ending::notKnown);
    }
    if (*monitor) {
        monitorsFound_.push_back(index);
    }
    if (!sourcesAsked_.empty()) {
        return {};
    }
    streams_ = std::move(listed_);
    monitors_ = std::move(monitorsFound_);
    return end(Ending::answered);
}

} // namespace voxwatch::pulse
