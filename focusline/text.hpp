#pragma once

// Turning the text that platforms hand over into well-formed UTF-8, so every value that
// reaches the output line is valid whatever a foreign program stored.

#include <string>
#include <string_view>

namespace focusline {

// Appends the UTF-8 encoding of one Unicode scalar value.
void appendUtf8(std::string& out, char32_t scalar);

// UTF-16 code units to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::u16string_view units);

// Bytes meant to be UTF-8 to well-formed UTF-8; every ill-formed sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate, a value above
// U+10FFFF) becomes U+FFFD, one for each maximal ill-formed subpart.
std::string fromUtf8(std::string_view bytes);

// ISO 8859-1 bytes (the X11 STRING type) to UTF-8.
std::string fromLatin1(std::string_view bytes);

// The value of one hexadecimal digit (either case), or -1 for any other character: the
// escapes of JSON strings and of bus addresses spell bytes and code units with them.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether the bytes are well-formed UTF-8 (the empty text is).
bool isWellFormedUtf8(std::string_view bytes);

// Bytes stored as X11 STRING, which programs fill with Latin-1 or, often, with UTF-8: read as
// UTF-8 when they are well-formed UTF-8 and not plain ASCII (Latin-1 text beyond ASCII is
// hardly ever well-formed UTF-8 as well), else as Latin-1.
std::string fromUtf8OrLatin1(std::string_view bytes);

} // namespace focusline
