#include "ipc_sway.hpp"

#include <algorithm>

namespace focusline::sway {
namespace {

constexpr std::string_view magic = "i3-ipc";
constexpr std::size_t reserveLimit = 4 * 1024 * 1024;

void appendLittleEndian(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::uint32_t littleEndianAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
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

std::size_t ReplyReader::take(std::string_view bytes) {
    std::size_t used = 0;
    if (state_ == State::reading && header_.size() < headerSize) {
        used = std::min(bytes.size(), headerSize - header_.size());
        header_.append(bytes.substr(0, used));
        if (header_.size() == headerSize) {
            checkHeader();
        }
    }
    if (state_ == State::reading && header_.size() == headerSize) {
        auto more = std::min(bytes.size() - used, length_ - payload_.size());
        payload_.append(bytes.substr(used, more));
        used += more;
        if (payload_.size() == length_) {
            state_ = State::complete;
        }
    }
    return used;
}

std::size_t ReplyReader::wanted() const {
    if (state_ != State::reading) {
        return 0;
    }
    if (header_.size() < headerSize) {
        return headerSize - header_.size();
    }
    return length_ - payload_.size();
}

void ReplyReader::checkHeader() {
    auto length = littleEndianAt(header_, magic.size());
    if (!header_.starts_with(magic) || littleEndianAt(header_, magic.size() + 4) != type_ ||
        length > replyLimit) {
        state_ = State::malformed;
        return;
    }
    length_ = length;
    // Room for a real tree at once; a larger announced length grows the buffer only as the
    // bytes actually come.
    payload_.reserve(std::min<std::size_t>(length_, reserveLimit));
    if (length_ == 0) {
        state_ = State::complete;
    }
}

} // namespace focusline::sway
