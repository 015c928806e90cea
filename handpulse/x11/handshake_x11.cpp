#include "handshake_x11.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace handpulse::x11 {
namespace {

constexpr std::size_t padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

template <typename Number>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, Number value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

} // namespace

std::vector<std::uint8_t> setupRequest(std::string_view authName,
                                       std::span<const std::uint8_t> authData) {
    // The lengths are 16-bit: longer names and data are cut, and a server refuses them.
    std::size_t nameLength = std::min<std::size_t>(authName.size(), 0xFFFF);
    std::size_t dataLength = std::min<std::size_t>(authData.size(), 0xFFFF);
    std::vector<std::uint8_t> request(12 + padded(nameLength) + padded(dataLength), 0);
    request[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    put<std::uint16_t>(request, 2, 11);
    put<std::uint16_t>(request, 4, 0);
    put(request, 6, static_cast<std::uint16_t>(nameLength));
    put(request, 8, static_cast<std::uint16_t>(dataLength));
    // An empty name or data may have no storage at all.
    if (nameLength > 0) {
        std::memcpy(request.data() + 12, authName.data(), nameLength);
    }
    if (dataLength > 0) {
        std::memcpy(request.data() + 12 + padded(nameLength), authData.data(), dataLength);
    }
    return request;
}

std::size_t setupAnswerSize(std::span<const std::uint8_t> head) {
    std::uint16_t words = 0;
    std::memcpy(&words, head.data() + 6, sizeof words);
    return setupHeadSize + std::size_t{words} * 4;
}

std::optional<std::string> chooseCookie(const std::vector<AuthEntry>& entries, std::uint16_t family,
                                        std::string_view address, std::string_view number) {
    for (const AuthEntry& entry : entries) {
        bool where =
            entry.family == familyWild || (entry.family == family && entry.address == address);
        bool which = entry.number.empty() || entry.number == number;
        if (where && which && entry.name == magicCookie) {
            return entry.data;
        }
    }
    return std::nullopt;
}

} // namespace handpulse::x11
