#include "json_line.hpp"

#include <cstdio>
#include <utf8proc.h>

namespace focusline {
namespace {

// The six-character form of a control character: \u, then four lower-case hex digits.
void appendControlEscape(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0xF]);
}

} // namespace

std::string esc(std::string_view text) {
    std::string out;
    if (text.empty()) {
        return out;
    }
    out.reserve(text.size() + text.size() / 8);
    // The values are well-formed UTF-8, where bytes below 0x80 are always whole scalars and
    // never part of a longer sequence; so walking bytes walks the scalars that need escaping
    // and copies every other scalar's bytes unchanged.
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20) {
                appendControlEscape(out, c);
            } else {
                out.push_back(ch);
            }
        }
    }
    return out;
}

std::string_view firstCharacters(std::string_view text, std::size_t limit) {
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t pos = 0;
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t clusters = 0;
    while (pos < size) {
        utf8proc_int32_t scalar = 0;
        utf8proc_ssize_t length = utf8proc_iterate(bytes + pos, size - pos, &scalar);
        if (length <= 0) {
            // Not reachable for converted values; treat the byte as a cluster of its own
            // rather than loop or read past the end.
            length = 1;
            scalar = -1;
        }
        bool startsCluster = previous < 0 || scalar < 0 ||
                             utf8proc_grapheme_break_stateful(previous, scalar, &state);
        if (startsCluster) {
            if (clusters == limit) {
                return text.substr(0, static_cast<std::size_t>(pos));
            }
            ++clusters;
        }
        if (scalar < 0) {
            state = 0;
        }
        previous = scalar;
        pos += length;
    }
    return text;
}

std::string jsonLine(std::string_view name, std::string_view path, std::string_view title) {
    std::string line = R"({"name":")";
    line += esc(firstCharacters(name, nameLimit));
    line += R"(","path":")";
    line += esc(path);
    line += R"(","title":")";
    line += esc(firstCharacters(title, titleLimit));
    line += R"("})";
    return line;
}

void writeLine(std::string_view line) {
    std::string item(line);
    item.push_back('\n');
    std::fwrite(item.data(), 1, item.size(), stdout);
}

} // namespace focusline
