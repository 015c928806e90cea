/*
 * Encodes values as tagged big-endian bytes and decodes them again from a bounded view. The writer
 * appends to one buffer, composite values being built from the simpler calls. On the reading side,
 * bytes are consumed through one bounds-checked step that shortens the remaining view, and the
 * typed reads and skips are layered on it. A failure is sticky: it empties the view, so later
 * reads fail too and a caller can check once after a whole record.
 */
#include "tagstruct_pulse.hpp"

#include <algorithm>

namespace voxwatch::pulse {

// Emits the highest byte first whatever the host's byte order: 0x01020304 goes out as 01 02 03 04.
// No tag is written, so callers put one in front where the format needs it.
void TagWriter::raw32(std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void TagWriter::u32(std::uint32_t value) {
    bytes_.push_back(tag::u32);
    raw32(value);
}

void TagWriter::string(std::string_view text) {
    bytes_.push_back(tag::string);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

void TagWriter::nullString() {
    bytes_.push_back(tag::nullString);
}

void TagWriter::arbitrary(ByteView data) {
    bytes_.push_back(tag::arbitrary);
    // This length is untagged, unlike the one properties() writes before the blob with u32().
    raw32(static_cast<std::uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void TagWriter::properties(std::span<const Property> properties) {
    bytes_.push_back(tag::proplist);
    for (const auto& [key, value] : properties) {
        string(key);
        // The copy makes room for the NUL, which counts in both lengths: the value "abc" is sent
        // with length 4 twice, then four bytes.
        Bytes withEnd(value.begin(), value.end());
        withEnd.push_back(0);
        u32(static_cast<std::uint32_t>(withEnd.size()));
        arbitrary(withEnd);
    }
    // A null string where the next key would stand ends the list, so an empty list is just the two
    // tags.
    bytes_.push_back(tag::nullString);
}

// Returns false so that callers can write "return fail()" or "matches || fail()" and mark the
// reader failed in the same expression.
bool TagReader::fail() {
    failed_ = true;
    rest_ = {};
    return false;
}

// Either consumes exactly `count` bytes or fails, leaving `out` untouched. The result is a view
// into the payload, not a copy.
bool TagReader::take(std::size_t count, ByteView& out) {
    if (failed_ || rest_.size() < count) {
        return fail();
    }
    out = rest_.first(count);
    rest_ = rest_.subspan(count);
    return true;
}

std::optional<std::uint8_t> TagReader::byte() {
    ByteView one;
    if (!take(1, one)) {
        return std::nullopt;
    }
    return one[0];
}

bool TagReader::expect(std::uint8_t expected) {
    const auto found = byte();
    return found && (*found == expected || fail());
}

bool TagReader::skipBytes(std::size_t count) {
    ByteView skipped;
    return take(count, skipped);
}

std::optional<std::uint32_t> TagReader::raw32() {
    ByteView raw;
    if (!take(4, raw)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(raw[0]) << 24 | static_cast<std::uint32_t>(raw[1]) << 16 |
           static_cast<std::uint32_t>(raw[2]) << 8 | static_cast<std::uint32_t>(raw[3]);
}

std::optional<std::uint32_t> TagReader::u32() {
    return expect(tag::u32) ? raw32() : std::nullopt;
}

std::optional<std::uint8_t> TagReader::u8() {
    return expect(tag::u8) ? byte() : std::nullopt;
}

// The tag itself carries the value, so no byte follows it.
std::optional<bool> TagReader::boolean() {
    const auto found = byte();
    if (!found) {
        return std::nullopt;
    }
    if (*found == tag::boolTrue || *found == tag::boolFalse) {
        return *found == tag::boolTrue;
    }
    fail();
    return std::nullopt;
}

// The bytes of a string after its tag, up to and with its NUL.
bool TagReader::skipText(bool allowEmpty) {
    if (failed_) {
        return false;
    }
    const auto end = std::find(rest_.begin(), rest_.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - rest_.begin());
    if (end == rest_.end() || (length == 0 && !allowEmpty)) {
        return fail();
    }
    // The extra one consumes the NUL too, leaving the next tag at the front.
    return skipBytes(length + 1);
}

bool TagReader::skipString() {
    const auto found = byte();
    if (!found) {
        return false;
    }
    if (*found == tag::nullString) {
        return true;
    }
    return (*found == tag::string || fail()) && skipText(true);
}

// A channel count of at most maxChannels, then that many items of `bytesPerChannel`.
bool TagReader::skipChannels(std::size_t bytesPerChannel) {
    const auto channels = byte();
    // The limit is checked before the product is used. A cvolume of 2 channels, at 4 bytes each,
    // skips 8 bytes after the count.
    return channels && (*channels <= maxChannels || fail()) &&
           skipBytes(*channels * bytesPerChannel);
}

// Entries of a key (a string that is neither null nor empty), the value's length as a u32
// and the value as arbitrary data of just that length, up to a null string.
bool TagReader::skipProplist() {
    if (!expect(tag::proplist)) {
        return false;
    }
    for (;;) {
        const auto keyTag = byte();
        if (!keyTag) {
            return false;
        }
        if (*keyTag == tag::nullString) {
            return true;
        }
        if (*keyTag != tag::string || !skipText(false)) {
            return fail();
        }
        const auto length = u32();
        // Reading on before checking `length` is harmless: if u32() failed, expect() fails as well
        // and `stored` stays empty.
        const auto stored = expect(tag::arbitrary) ? raw32() : std::nullopt;
        if (!length || !stored || *stored != *length || !skipBytes(*stored)) {
            return fail();
        }
    }
}

bool TagReader::skipFormatInfo() {
    // The && chain reads the parts in wire order and stops at the first that fails.
    return expect(tag::formatInfo) && u8() && skipProplist(); // encoding, properties
}

bool TagReader::skip(Field field) {
    switch (field) {
    case Field::u32:
        return u32().has_value();
    case Field::u8:
        return u8().has_value();
    case Field::boolean:
        return boolean().has_value();
    case Field::string:
        return skipString();
    case Field::usec:
        return expect(tag::usec) && skipBytes(8);
    case Field::sampleSpec:
        return expect(tag::sampleSpec) && skipBytes(6); // format, channels, rate
    case Field::channelMap:
        return expect(tag::channelMap) && skipChannels(1);
    case Field::cvolume:
        return expect(tag::cvolume) && skipChannels(4);
    case Field::volume:
        return expect(tag::volume) && skipBytes(4);
    case Field::proplist:
        return skipProplist();
    case Field::formatInfo:
        return skipFormatInfo();
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    return fail();
}

} // namespace voxwatch::pulse
