/*
 * Turns dotted version text into three numbers by taking digits off the front of one shrinking
 * view, and gives 0.0.0 as soon as a part or separator does not fit.
 */
#include "os_version.hpp"

#include <array>
#include <charconv>
#include <optional>

namespace voxwatch {
namespace {

// Reads one decimal part from the front of `text` and removes it.
std::optional<std::uint32_t> takeNumber(std::string_view& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop == text.data()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
    return value;
}

} // namespace

Version parseVersion(std::string_view text) {
    std::array<std::uint32_t, 3> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto number = takeNumber(text);
        if (!number) {
            return {};
        }
        parts[i] = *number;
        if (text.empty()) {
            return {parts[0], parts[1], parts[2]};
        }
        if (i + 1 == parts.size() || text.front() != '.') {
            return {};
        }
        text.remove_prefix(1);
    }
    return {};
}

} // namespace voxwatch
