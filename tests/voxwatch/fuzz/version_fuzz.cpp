// The system version text ("14", "14.2", "14.2.1") as the macOS backend reads it from the
// kernel, here any bytes at all: the version must be the one a plain reading of the text
// gives, and 0.0.0 for anything that is not one to three dot-separated decimal numbers that
// each fit in 32 bits.

#include "os_version.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace voxwatch {
namespace {

std::optional<std::uint32_t> decimal(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

Version plainReading(std::string_view text) {
    std::vector<std::uint32_t> parts;
    for (;;) {
        const std::size_t dot = text.find('.');
        const auto number = decimal(text.substr(0, dot));
        if (!number || parts.size() == 3) {
            return {};
        }
        parts.push_back(*number);
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    parts.resize(3, 0);
    return {parts[0], parts[1], parts[2]};
}

} // namespace
} // namespace voxwatch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace voxwatch;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const Version parsed = parseVersion(text);
    const Version expected = plainReading(text);
    if (parsed != expected) {
        std::fprintf(stderr, "parsed %u.%u.%u, expected %u.%u.%u\n", parsed.major, parsed.minor,
                     parsed.patch, expected.major, expected.minor, expected.patch);
        std::abort();
    }
    return 0;
}
