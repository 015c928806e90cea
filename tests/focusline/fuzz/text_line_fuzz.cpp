// Arbitrary bytes, read as UTF-8 or as UTF-16, become the three values; the record line built
// from them must be valid UTF-8 and valid JSON whose members, in order, are the values after
// their limits.

#include "json_line.hpp"
#include "text.hpp"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

std::string value(FuzzedDataProvider& data) {
    auto bytes = data.ConsumeRandomLengthString(4096);
    if (data.ConsumeBool()) {
        return focusline::fromUtf8(bytes);
    }
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return focusline::fromUtf16(units);
}

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto name = value(data);
    const auto path = value(data);
    const auto title = value(data);
    const auto line = focusline::jsonLine(name, path, title);

    require(line.find('\n') == std::string::npos);
    // The parser rejects ill-formed UTF-8 and raw control characters in strings.
    auto parsed = nlohmann::ordered_json::parse(line);
    require(parsed.size() == 3);
    auto member = parsed.begin();
    require(member.key() == "name" &&
            *member == std::string(focusline::firstCharacters(name, focusline::nameLimit)));
    ++member;
    require(member.key() == "path" && *member == path);
    ++member;
    require(member.key() == "title" &&
            *member == std::string(focusline::firstCharacters(title, focusline::titleLimit)));
    return 0;
}
