#include "messages_pulse.hpp"

#include <algorithm>
#include <array>

namespace voxwatch::pulse {
namespace {

TagWriter commandHead(std::uint32_t command, std::uint32_t tag) {
    TagWriter writer;
    writer.u32(command);
    writer.u32(tag);
    return writer;
}

std::optional<std::uint32_t> indexOrNone(std::uint32_t index) {
    return index == invalidIndex ? std::nullopt : std::optional<std::uint32_t>(index);
}

bool skipAll(TagReader& body, std::initializer_list<Field> fields) {
    return std::all_of(fields.begin(), fields.end(), [&](Field f) { return body.skip(f); });
}

// One entry of the recording streams' list. Every version the readers know has the
// properties, the corked flag (from version 19) and the volume and format (from 22).
std::optional<RecordingStream> readSourceOutput(TagReader& body) {
    skipAll(body, {Field::u32, Field::string, Field::u32}); // index, name, owner module
    const auto client = body.u32();
    const auto source = body.u32();
    skipAll(body, {Field::sampleSpec, Field::channelMap, Field::usec, Field::usec, Field::string,
                   Field::string, Field::proplist}); // ... to the properties
    const auto corked = body.boolean();
    skipAll(body, {Field::cvolume, Field::boolean, Field::boolean, Field::boolean,
                   Field::formatInfo}); // volume, mute, has volume, volume writable, format
    if (!body.ok()) {
        return std::nullopt;
    }
    return RecordingStream{indexOrNone(*client), indexOrNone(*source), *corked};
}

// The ports of a source, from their count to the active port's name.
void skipPorts(TagReader& body, std::uint32_t version) {
    const auto ports = body.u32();
    for (std::uint32_t i = 0; ports && i < *ports && body.ok(); ++i) {
        skipAll(body, {Field::string, Field::string, Field::u32}); // name, description, priority
        if (version >= 24) {
            body.skip(Field::u32); // available
        }
        if (version >= 34) {
            skipAll(body, {Field::string, Field::u32}); // availability group, type
        }
    }
    body.skip(Field::string); // the active port
}

void skipFormats(TagReader& body) {
    const auto formats = body.u8();
    for (unsigned i = 0; formats && i < *formats && body.ok(); ++i) {
        body.skip(Field::formatInfo);
    }
}

// A source's description (as in the reply to describing one, or an entry of the sources'
// list): its index, and whether it is the monitor of a sink (of which it gives the index). Every
// version the readers know has the properties (from 13), the base volume and state (15), the ports
// (16) and the formats (21).
struct SourceEntry {
    std::uint32_t index = 0;
    bool monitor = false;
};

std::optional<SourceEntry> readSource(TagReader& body, std::uint32_t version) {
    const auto index = body.u32();
    skipAll(body, {Field::string, Field::string, Field::sampleSpec, Field::channelMap, Field::u32,
                   Field::cvolume, Field::boolean}); // ... owner module, mute
    const auto monitorOf = body.u32();
    skipAll(body, {Field::string, Field::usec, Field::string, Field::u32, // ... to the flags
                   Field::proplist, Field::usec, Field::volume, Field::u32, Field::u32,
                   Field::u32}); // ... base volume, state, volume steps, card
    skipPorts(body, version);
    skipFormats(body);
    if (!body.ok()) {
        return std::nullopt;
    }
    return SourceEntry{*index, *monitorOf != invalidIndex};
}

} // namespace

Bytes authRequest(std::uint32_t tag, const Cookie& cookie) {
    TagWriter writer = commandHead(command::auth, tag);
    writer.u32(newestVersion); // no shared memory asked for: the upper bits stay clear
    writer.arbitrary(cookie);
    return writer.take();
}

Bytes setClientNameRequest(std::uint32_t tag, std::string_view name) {
    TagWriter writer = commandHead(command::setClientName, tag);
    const std::array<Property, 1> properties{Property{"application.name", name}};
    writer.properties(properties);
    return writer.take();
}

Bytes listRequest(std::uint32_t list, std::uint32_t tag) {
    return commandHead(list, tag).take();
}

Bytes sourceRequest(std::uint32_t tag, std::uint32_t index) {
    TagWriter writer = commandHead(command::getSourceInfo, tag);
    writer.u32(index);
    writer.nullString(); // by index, not by name
    return writer.take();
}

std::optional<std::uint32_t> readErrorCode(TagReader body) {
    const auto code = body.u32();
    return body.atEnd() ? code : std::nullopt;
}

std::optional<Reply> readReply(ByteView payload) {
    Reply reply{0, 0, TagReader(payload)};
    const auto command = reply.body.u32();
    const auto tag = reply.body.u32();
    if (!command || !tag) {
        return std::nullopt;
    }
    reply.command = *command;
    reply.tag = *tag;
    return reply;
}

std::optional<std::uint32_t> readAuthReply(TagReader body) {
    const auto version = body.u32();
    if (!version || !body.atEnd()) {
        return std::nullopt;
    }
    return std::min(*version & 0xFFFFu, newestVersion);
}

bool readClientNameReply(TagReader body) {
    return body.skip(Field::u32) && body.atEnd();
}

std::optional<std::vector<RecordingStream>> readSourceOutputs(TagReader body) {
    std::vector<RecordingStream> streams;
    while (!body.atEnd()) {
        const auto stream = readSourceOutput(body);
        if (!stream) {
            return std::nullopt;
        }
        streams.push_back(*stream);
    }
    return streams;
}

std::optional<bool> readSourceIsMonitor(TagReader body, std::uint32_t version) {
    const auto source = readSource(body, version);
    if (!source || !body.atEnd()) {
        return std::nullopt;
    }
    return source->monitor;
}

} // namespace voxwatch::pulse
