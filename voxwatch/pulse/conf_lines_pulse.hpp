#pragma once

// The lines of client.conf as the client library splits them, for the readers that look into
// that file: where the server is (the route) and what it says in all (the configuration).

#include <algorithm>
#include <string_view>

namespace voxwatch::pulse {

inline constexpr std::string_view confWhiteSpace = " \t\n\r";

inline std::string_view trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(confWhiteSpace);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(confWhiteSpace);
    return text.substr(start, end - start + 1);
}

// A line as the library parses it: cut at its first '#' or ';', trimmed.
inline std::string_view confLineContent(std::string_view line) {
    return trimmed(line.substr(0, std::min(line.find_first_of("#;"), line.size())));
}

// Calls `each` with every line of `text`, without its line feed.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        each(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

} // namespace voxwatch::pulse
