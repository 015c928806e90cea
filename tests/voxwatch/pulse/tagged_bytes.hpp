#pragma once

// Native-protocol bytes written out by hand for the tests, one tagged value at a time, so
// that fixtures do not depend on the writer under test. Also the replies captured from real
// servers, read from the files next to the tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voxwatch::pulse::fixture {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        append(all, part);
    }
    return all;
}

inline Bytes be32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes u32(std::uint32_t value) {
    return join({{'L'}, be32(value)});
}
inline Bytes u8(std::uint8_t value) {
    return {'B', value};
}
inline Bytes boolean(bool value) {
    return {static_cast<std::uint8_t>(value ? '1' : '0')};
}
inline Bytes text(std::string_view value) {
    Bytes bytes{'t'};
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}
inline Bytes nullText() {
    return {'N'};
}
inline Bytes usec(std::uint64_t value) {
    return join({{'U'},
                 be32(static_cast<std::uint32_t>(value >> 32)),
                 be32(static_cast<std::uint32_t>(value))});
}
inline Bytes sampleSpec() {
    return join({{'a', 3 /* s16le */, 2}, be32(44100)});
}
inline Bytes channelMap(std::uint8_t channels) {
    Bytes bytes{'m', channels};
    for (std::uint8_t i = 0; i < channels; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i + 1));
    }
    return bytes;
}
inline Bytes cvolume(std::uint8_t channels) {
    Bytes bytes{'v', channels};
    for (std::uint8_t i = 0; i < channels; ++i) {
        append(bytes, be32(0x10000));
    }
    return bytes;
}
inline Bytes volume() {
    return join({{'V'}, be32(0x10000)});
}
inline Bytes arbitrary(const Bytes& data) {
    return join({{'x'}, be32(static_cast<std::uint32_t>(data.size())), data});
}
// A property list of texts, each value with its NUL.
inline Bytes
proplist(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
    Bytes bytes{'P'};
    for (const auto& [key, value] : entries) {
        Bytes data(value.begin(), value.end());
        data.push_back(0);
        append(bytes,
               join({text(key), u32(static_cast<std::uint32_t>(data.size())), arbitrary(data)}));
    }
    bytes.push_back('N');
    return bytes;
}
inline Bytes formatInfo() {
    return join({{'f'}, u8(1 /* PCM */), proplist({})});
}

inline constexpr std::uint32_t none = 0xFFFFFFFF;

// One entry of the recording streams' list, as servers write it at version 22 and later.
inline Bytes sourceOutput(std::uint32_t index, std::uint32_t client, std::uint32_t source,
                          bool corked) {
    return join({u32(index), text("Recording"), u32(none), u32(client), u32(source), sampleSpec(),
                 channelMap(2), usec(0), usec(0), text("speex-float-1"), text("protocol-native.c"),
                 proplist({{"media.name", "Recording"}}), boolean(corked), cvolume(2),
                 boolean(false), boolean(true), boolean(true), formatInfo()});
}

// One port of a source, at `version`.
inline Bytes port(std::uint32_t version) {
    Bytes bytes = join({text("analog-input-mic"), text("Microphone"), u32(8700)});
    if (version >= 24) {
        append(bytes, u32(2)); // available
    }
    if (version >= 34) {
        append(bytes, join({nullText(), u32(4)})); // no availability group; a mic
    }
    return bytes;
}

// One entry of the sources' list at `version` (22 or later): the monitor of `monitorOf`
// unless that is `none`, with `ports` ports.
inline Bytes source(std::uint32_t version, std::uint32_t index, std::uint32_t monitorOf,
                    std::uint32_t ports = 0) {
    Bytes bytes = join({u32(index),
                        text("mic"),
                        text("A microphone"),
                        sampleSpec(),
                        channelMap(2),
                        u32(none),
                        cvolume(2),
                        boolean(false),
                        u32(monitorOf),
                        monitorOf == none ? nullText() : text("speakers"),
                        usec(0),
                        text("module-null-source.c"),
                        u32(0),
                        proplist({{"device.class", "abstract"}}),
                        usec(0),
                        volume(),
                        u32(0),
                        u32(65537),
                        u32(none),
                        u32(ports)});
    for (std::uint32_t i = 0; i < ports; ++i) {
        append(bytes, port(version));
    }
    append(bytes, ports > 0 ? text("analog-input-mic") : nullText());
    append(bytes, join({u8(1), formatInfo()}));
    return bytes;
}

// A reply's payload: the reply command, the tag, then the body.
inline Bytes reply(std::uint32_t tag, const Bytes& body = {}) {
    return join({u32(2), u32(tag), body});
}
inline Bytes errorReply(std::uint32_t tag, std::uint32_t code) {
    return join({u32(0), u32(tag), u32(code)});
}

// A payload framed for the command channel.
inline Bytes frame(const Bytes& payload) {
    return join({be32(static_cast<std::uint32_t>(payload.size())), be32(0xFFFFFFFF), be32(0),
                 be32(0), be32(0), payload});
}

// A reply captured from a real server (see replies/README.md).
inline Bytes captured(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(VOXWATCH_PULSE_REPLIES) / name;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("no captured reply " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace voxwatch::pulse::fixture
