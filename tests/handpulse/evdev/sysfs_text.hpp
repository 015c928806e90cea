#pragma once

// Capability files as sysfs writes them, made from the codes they name: hexadecimal words of 64
// bits, the most significant first, leading zero words left out, ended by a line feed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace handpulse::testing {

inline std::string bitmapText(std::initializer_list<unsigned> codes) {
    std::vector<std::uint64_t> words(1, 0);
    for (unsigned code : codes) {
        std::size_t word = code / 64;
        if (words.size() <= word) {
            words.resize(word + 1, 0);
        }
        words[word] |= std::uint64_t{1} << (code % 64);
    }
    std::string text;
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        char printed[20];
        std::snprintf(printed, sizeof printed, "%llx", static_cast<unsigned long long>(*word));
        text += (text.empty() ? "" : " ") + std::string(printed);
    }
    return text + "\n";
}

} // namespace handpulse::testing
