#pragma once

// The payloads of the native protocol: sequences of tagged values ("tagstructs"), written for
// the requests and read back from the replies. Numbers are big-endian; every value starts
// with a one-byte tag that says what follows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace voxwatch::pulse {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Where an index is expected, the value for "none".
inline constexpr std::uint32_t invalidIndex = 0xFFFFFFFF;

// The most channels a sample format, channel map or volume may have.
inline constexpr std::size_t maxChannels = 32;

// The tags of the values the readers and writers here know.
namespace tag {
inline constexpr std::uint8_t string = 't';
inline constexpr std::uint8_t nullString = 'N';
inline constexpr std::uint8_t u32 = 'L';
inline constexpr std::uint8_t u8 = 'B';
inline constexpr std::uint8_t usec = 'U';
inline constexpr std::uint8_t sampleSpec = 'a';
inline constexpr std::uint8_t arbitrary = 'x';
inline constexpr std::uint8_t boolTrue = '1';
inline constexpr std::uint8_t boolFalse = '0';
inline constexpr std::uint8_t channelMap = 'm';
inline constexpr std::uint8_t cvolume = 'v';
inline constexpr std::uint8_t proplist = 'P';
inline constexpr std::uint8_t volume = 'V';
inline constexpr std::uint8_t formatInfo = 'f';
} // namespace tag

using Property = std::pair<std::string_view, std::string_view>;

// Appends tagged values to a payload.
class TagWriter {
public:
    void u32(std::uint32_t value);
    // A text without NUL bytes (the other side would take the first NUL as its end).
    void string(std::string_view text);
    void nullString();
    void arbitrary(ByteView data);
    // A property list of texts; each value goes with its terminating NUL, as the client
    // library sends text properties.
    void properties(std::span<const Property> properties);

    Bytes take() { return std::move(bytes_); }

private:
    void raw32(std::uint32_t value);

    Bytes bytes_;
};

// The kinds of values a reader can step over without keeping them.
enum class Field {
    u32,
    u8,
    boolean,
    string,
    usec,
    sampleSpec,
    channelMap,
    cvolume,
    volume,
    proplist,
    formatInfo,
};

// Reads tagged values from one payload, never past its end. A read that finds another tag
// than it expects, or too little left, fails and leaves the reader failed: every later read
// fails too, so a record is read whole and ok() is looked at once, after it.
class TagReader {
public:
    explicit TagReader(ByteView payload) : rest_(payload) {}

    std::optional<std::uint32_t> u32();
    std::optional<std::uint8_t> u8();
    std::optional<bool> boolean();
    bool skip(Field field);

    bool ok() const { return !failed_; }
    // Whether the whole payload has been read (and well).
    bool atEnd() const { return !failed_ && rest_.empty(); }

private:
    bool fail();
    bool take(std::size_t count, ByteView& out);
    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> raw32();
    bool expect(std::uint8_t expected);
    bool skipBytes(std::size_t count);
    bool skipText(bool allowEmpty);
    bool skipString();
    bool skipChannels(std::size_t bytesPerChannel);
    bool skipProplist();
    bool skipFormatInfo();

    ByteView rest_;
    bool failed_ = false;
};

} // namespace voxwatch::pulse
