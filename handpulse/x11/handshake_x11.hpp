#pragma once

// The opening of an X connection, which handpulse makes itself so that nothing in it waits: the
// request that opens it, the length of the server's answer, and the choice of the cookie that
// authorizes it among the entries of an authority file. Plain values only, so each piece is
// tested and fuzzed without a server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace handpulse::x11 {

// The connection request: this machine's byte order, protocol 11.0, and the authorization
// protocol's name and data (both empty for none).
std::vector<std::uint8_t> setupRequest(std::string_view authName,
                                       std::span<const std::uint8_t> authData);

// The server's answer begins with 8 bytes: its status (0 refused, 1 accepted, 2 more
// authentication wanted) and, in the last two, the length of the rest in four-byte units.
inline constexpr std::size_t setupHeadSize = 8;
inline constexpr std::uint8_t setupAccepted = 1;

// The size of the whole answer, head included, from its head (at least setupHeadSize bytes).
std::size_t setupAnswerSize(std::span<const std::uint8_t> head);

// The address families of the authority file.
inline constexpr std::uint16_t familyInternet = 0;
inline constexpr std::uint16_t familyInternet6 = 6;
inline constexpr std::uint16_t familyLocal = 256;
inline constexpr std::uint16_t familyWild = 65535;

inline constexpr std::string_view magicCookie = "MIT-MAGIC-COOKIE-1";

struct AuthEntry {
    std::uint16_t family = 0;
    std::string address;
    std::string number; // the display number as text; empty for every display
    std::string name;   // the authorization protocol
    std::string data;
};

// The cookie for display `number` at `address` of `family`: the data of the first
// MIT-MAGIC-COOKIE-1 entry whose family and address match (or whose family is the wildcard)
// and whose display number is that one or empty. Nothing when no entry does.
std::optional<std::string> chooseCookie(const std::vector<AuthEntry>& entries, std::uint16_t family,
                                        std::string_view address, std::string_view number);

} // namespace handpulse::x11
