#include "ipc_sway.hpp"

#include <algorithm>
#include <cstring>

namespace focusline::sway {
namespace {

constexpr std::string_view magic = "i3-ipc";

// The room first offered for the payload: all of it for any real tree. The whole announced
// length is reserved at once, so the buffer is never moved, but the memory is only used as
// the room offered grows with the bytes that actually come.
constexpr std::size_t firstRoom = 4 * 1024 * 1024;

void appendLittleEndian(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::uint32_t littleEndianAt(const char* bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        // Goes from the last byte down, so the first ends up lowest. The unsigned cast keeps a
        // byte such as 0xFF from sign-extending over the others.
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

} // namespace

std::string request(std::uint32_t type) {
    std::string message(magic);
    appendLittleEndian(message, 0);
    appendLittleEndian(message, type);
    return message;
}

std::span<char> ReplyReader::room() {
    if (state_ != State::reading) {
        return {};
    }
    if (headerFilled_ < headerSize) {
        return std::span<char>(header_).subspan(headerFilled_);
    }
    if (payloadFilled_ == payload_.size()) {
        payload_.resize(std::min(length_, std::max(firstRoom, 2 * payload_.size())));
    }
    return std::span<char>(payload_).subspan(payloadFilled_);
}

void ReplyReader::received(std::size_t count) {
    if (state_ != State::reading) {
        return;
    }
    if (headerFilled_ < headerSize) {
        headerFilled_ += std::min(count, headerSize - headerFilled_);
        if (headerFilled_ == headerSize) {
            checkHeader();
        }
        return;
    }
    payloadFilled_ += std::min(count, payload_.size() - payloadFilled_);
    // Compared with the announced length, not the buffer's size, because a full buffer may only be
    // due to grow.
    if (payloadFilled_ == length_) {
        state_ = State::complete;
    }
}

std::size_t ReplyReader::take(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size()) {
        // Room stops at the header's end, so a first chunk of 20 bytes takes two rounds: 14 for
        // the header, 6 for the payload.
        auto space = room();
        if (space.empty()) {
            break;
        }
        auto count = std::min(space.size(), bytes.size() - used);
        std::memcpy(space.data(), bytes.data() + used, count);
        received(count);
        used += count;
    }
    return used;
}

std::size_t ReplyReader::wanted() const {
    if (state_ != State::reading) {
        return 0;
    }
    if (headerFilled_ < headerSize) {
        // The payload's length is still unknown here, so only the header's remainder counts.
        return headerSize - headerFilled_;
    }
    return length_ - payloadFilled_;
}

void ReplyReader::checkHeader() {
    std::string_view header(header_.data(), header_.size());
    auto length = littleEndianAt(header_.data() + magic.size());
    if (!header.starts_with(magic) || littleEndianAt(header_.data() + magic.size() + 4) != type_ ||
        length > replyLimit) {
        state_ = State::malformed;
        return;
    }
    length_ = length;
    payload_.reserve(length_);
    if (length_ == 0) {
        state_ = State::complete;
    }
}

} // namespace focusline::sway
