/*
 * Turns UTF-16, Latin-1 and doubtful UTF-8 into well-formed UTF-8, with appendUtf8 as the one
 * encoder behind every conversion. The repairing decoder fromUtf8 and the strict check in
 * wellFormedEnd both take their byte ranges from readLead, so they agree on which sequences are
 * valid; a change there moves both. fromUtf8OrLatin1 runs the strict check first, then either
 * copies the bytes as they are or re-encodes them. Nothing is kept between calls.
 */
#include "text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace focusline {
namespace {

constexpr char32_t replacement = 0xFFFD;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// What a lead byte of UTF-8 promises: how many continuation bytes follow, and the range the
// first of them must lie in. The narrower first ranges are what rule out overlong forms,
// encoded surrogates (ED A0..BF) and values above U+10FFFF (F4 90..BF).
struct Lead {
    int continuations = -1; // -1: not a lead byte at all
    unsigned char firstLow = 0x80;
    unsigned char firstHigh = 0xBF;
    std::uint32_t bits = 0;
};

// C0 and C1 could only begin overlong forms and F5 upwards only values too large, so they fall
// through to the -1 result together with the continuation bytes 80..BF. `bits` holds the lead's
// own share of the value: E2 gives 2.
Lead readLead(unsigned char b) {
    if (b < 0x80) {
        return {0, 0x80, 0xBF, b};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return {1, 0x80, 0xBF, b & 0x1Fu};
    }
    if (b >= 0xE0 && b <= 0xEF) {
        // The limits sit at the edges of the valid values: E0 A0 80 is U+0800, the first to need
        // three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
        unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return {2, low, high, b & 0x0Fu};
    }
    if (b >= 0xF0 && b <= 0xF4) {
        unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return {3, low, high, b & 0x07u};
    }
    return {};
}

} // namespace

// The argument is not checked, so callers must replace surrogates and oversized values beforehand.
// U+20AC takes the three-byte branch: E0|2, 80|02, 80|2C, giving E2 82 AC.
void appendUtf8(std::string& out, char32_t scalar) {
    auto byte = [&](std::uint32_t value) {
        out.push_back(static_cast<char>(value));
    };
    const auto c = static_cast<std::uint32_t>(scalar);
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

std::string fromUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char16_t unit = units[i];
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            char32_t high = unit - 0xD800u;
            char32_t low = units[i + 1] - 0xDC00u;
            // Each half carries ten bits: D83D DE00 gives 3D and 200, hence 10000 + F600 =
            // U+1F600.
            appendUtf8(out, 0x10000 + ((high << 10) | low));
            // Steps over the low half, which would otherwise be met again as unpaired and add a
            // U+FFFD.
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

namespace {

// The end of the well-formed sequence that starts at `i`, or nothing when it is ill-formed.
std::optional<std::size_t> wellFormedEnd(std::string_view bytes, std::size_t i) {
    const auto lead = readLead(static_cast<unsigned char>(bytes[i]));
    // `i` lies inside the text, so the subtraction cannot wrap. E2 82 at the very end leaves one
    // byte where two are promised, and is refused before the loop reads past the text.
    if (lead.continuations < 0 ||
        bytes.size() - i - 1 < static_cast<std::size_t>(lead.continuations)) {
        return std::nullopt;
    }
    for (int taken = 0; taken < lead.continuations; ++taken) {
        auto b = static_cast<unsigned char>(bytes[i + 1 + static_cast<std::size_t>(taken)]);
        unsigned char low = taken == 0 ? lead.firstLow : 0x80;
        unsigned char high = taken == 0 ? lead.firstHigh : 0xBF;
        if (b < low || b > high) {
            return std::nullopt;
        }
    }
    return i + 1 + static_cast<std::size_t>(lead.continuations);
}

} // namespace

std::string fromUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = readLead(static_cast<unsigned char>(bytes[i]));
        if (lead.continuations < 0) {
            appendUtf8(out, replacement);
            ++i;
            continue;
        }
        // Take continuation bytes while they fit; a sequence cut short is one maximal
        // ill-formed subpart and gives one U+FFFD, and the byte that broke it starts afresh.
        std::size_t next = i + 1;
        std::uint32_t value = lead.bits;
        int taken = 0;
        while (taken < lead.continuations && next < bytes.size()) {
            auto b = static_cast<unsigned char>(bytes[next]);
            unsigned char low = taken == 0 ? lead.firstLow : 0x80;
            unsigned char high = taken == 0 ? lead.firstHigh : 0xBF;
            if (b < low || b > high) {
                break;
            }
            // Each continuation byte adds six bits: for E2 82 AC the value goes 2, 82, 20AC.
            value = (value << 6) | (b & 0x3Fu);
            ++taken;
            ++next;
        }
        // E2 82 41 gives one U+FFFD and then "A"; E0 80 gives two, as 80 is outside E0's first
        // range and is then read again as a stray byte.
        appendUtf8(out, taken == lead.continuations ? value : replacement);
        i = next;
    }
    return out;
}

bool isWellFormedUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto end = wellFormedEnd(bytes, i);
        if (!end) {
            return false;
        }
        i = *end;
    }
    return true;
}

std::string fromUtf8OrLatin1(std::string_view bytes) {
    bool ascii = std::all_of(bytes.begin(), bytes.end(),
                             [](char b) { return static_cast<unsigned char>(b) < 0x80; });
    // Plain ASCII, the empty text included, comes out of the Latin-1 path unchanged. C3 A9 is kept
    // as it is, while a lone E9 fails the check and becomes C3 A9.
    if (!ascii && isWellFormedUtf8(bytes)) {
        return std::string(bytes);
    }
    return fromLatin1(bytes);
}

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        // Latin-1 bytes equal their code points, but only unsigned: where char is signed, E9 would
        // widen to a huge value without the cast.
        appendUtf8(out, static_cast<unsigned char>(b));
    }
    return out;
}

} // namespace focusline
