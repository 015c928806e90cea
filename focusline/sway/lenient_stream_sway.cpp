#include "lenient_stream_sway.hpp"

#include "text.hpp"

#include <cstring>
#include <optional>

namespace focusline::sway {
namespace {

// What a bad escape reads as: a byte that starts no UTF-8 sequence, so it becomes U+FFFD.
constexpr char badEscape = '\xFF';

// The value of a \uXXXX escape at `at` (its reverse solidus), when `at` holds a whole one.
std::optional<unsigned> unicodeEscape(const char* at, const char* end) {
    if (end - at < 6 || at[0] != '\\' || at[1] != 'u') {
        return std::nullopt;
    }
    unsigned value = 0;
    for (int i = 2; i < 6; ++i) {
        int digit = hexDigit(at[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

void LenientStream::pass(std::size_t count) {
    next_ = *src_;
    std::memcpy(pending_, src_ + 1, count - 1);
    pendingAt_ = 0;
    pendingEnd_ = static_cast<unsigned char>(count - 1);
    src_ += count;
}

void LenientStream::control() {
    static constexpr char hex[] = "0123456789abcdef";
    auto c = static_cast<unsigned char>(*src_);
    next_ = '\\';
    const char escaped[] = {'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
    std::memcpy(pending_, escaped, sizeof escaped);
    pendingAt_ = 0;
    pendingEnd_ = sizeof escaped;
    ++src_;
}

void LenientStream::escape() {
    const auto left = end_ - src_;
    if (left >= 2 && std::strchr("\"\\/bfnrt", src_[1]) != nullptr && src_[1] != '\0') {
        pass(2);
        return;
    }
    if (auto unit = unicodeEscape(src_, end_)) {
        if (!isHighSurrogate(*unit) && !isLowSurrogate(*unit)) {
            pass(6);
            return;
        }
        auto low = unicodeEscape(src_ + 6, end_);
        if (isHighSurrogate(*unit) && low && isLowSurrogate(*low)) {
            pass(12);
            return;
        }
        // A surrogate without its other half; what follows is read on its own.
        next_ = badEscape;
        src_ += 6;
        return;
    }
    // Not an escape: the reverse solidus with what began one (a u and its hex digits, or one
    // printable ASCII character) stands for one replacement character. Anything else after it
    // is read as it is.
    std::ptrdiff_t count = 1;
    if (left >= 2 && src_[1] == 'u') {
        count = 2;
        while (count < left && count < 5 && hexDigit(src_[count]) >= 0) {
            ++count;
        }
    } else if (left >= 2 && src_[1] >= ' ' && src_[1] < '\x7F') {
        count = 2;
    }
    next_ = badEscape;
    src_ += count;
}

} // namespace focusline::sway
