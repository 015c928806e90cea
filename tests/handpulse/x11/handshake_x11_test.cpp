#include "handshake_x11.hpp"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace handpulse::x11 {
namespace {

TEST(SetupRequest, ByteOrderVersionAndPaddedCookie) {
    std::array<std::uint8_t, 16> cookie{};
    for (std::size_t i = 0; i < cookie.size(); ++i) {
        cookie[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    std::vector<std::uint8_t> request = setupRequest(magicCookie, cookie);
    // 12 bytes, the name's 18 padded to 20, the data's 16.
    ASSERT_EQ(request.size(), 12U + 20U + 16U);
    EXPECT_EQ(request[0], 'l');
    auto number = [&](std::size_t at) {
        std::uint16_t value = 0;
        std::memcpy(&value, request.data() + at, sizeof value);
        return value;
    };
    EXPECT_EQ(number(2), 11);
    EXPECT_EQ(number(4), 0);
    EXPECT_EQ(number(6), 18);
    EXPECT_EQ(number(8), 16);
    EXPECT_EQ(std::string(request.begin() + 12, request.begin() + 30), magicCookie);
    EXPECT_EQ(request[30], 0);
    EXPECT_EQ(request[31], 0);
    EXPECT_TRUE(std::equal(cookie.begin(), cookie.end(), request.begin() + 32));
}

TEST(SetupRequest, WithoutAuthorization) {
    std::vector<std::uint8_t> request = setupRequest({}, {});
    std::vector<std::uint8_t> expected = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(request, expected);
}

TEST(SetupAnswerSize, TheHeadAndTheWordsItClaims) {
    const std::uint8_t accepted[8] = {1, 0, 11, 0, 0, 0, 0x53, 0x09};
    EXPECT_EQ(setupAnswerSize(accepted), 8U + 0x0953U * 4);
    const std::uint8_t refused[8] = {0, 36, 11, 0, 0, 0, 9, 0};
    EXPECT_EQ(setupAnswerSize(refused), 8U + 36U);
    const std::uint8_t longest[8] = {1, 0, 11, 0, 0, 0, 0xFF, 0xFF};
    EXPECT_EQ(setupAnswerSize(longest), 8U + 0xFFFFU * 4);
}

struct CookieCase {
    const char* name;
    std::vector<AuthEntry> entries;
    std::uint16_t family;
    std::string address;
    std::string number;
    std::optional<std::string> cookie;
};

class ChooseCookie : public ::testing::TestWithParam<CookieCase> {};

TEST_P(ChooseCookie, TheFirstMagicCookieForThisDisplay) {
    const CookieCase& c = GetParam();
    EXPECT_EQ(chooseCookie(c.entries, c.family, c.address, c.number), c.cookie);
}

const std::string cookieName(magicCookie);
const AuthEntry hostDisplay1{familyLocal, "box", "1", cookieName, "one"};
const AuthEntry hostDisplay2{familyLocal, "box", "2", cookieName, "two"};
const AuthEntry otherHost{familyLocal, "other", "1", cookieName, "other"};
const AuthEntry anyDisplay{familyLocal, "box", "", cookieName, "any"};
const AuthEntry wild{familyWild, "", "", cookieName, "wild"};
const AuthEntry xdm{familyLocal, "box", "1", "XDM-AUTHORIZATION-1", "xdm"};
const AuthEntry internet{familyInternet, std::string("\x0a\x00\x00\x05", 4), "0", cookieName,
                         "net"};

INSTANTIATE_TEST_SUITE_P(
    Entries, ChooseCookie,
    ::testing::Values(
        CookieCase{"None", {}, familyLocal, "box", "1", std::nullopt},
        CookieCase{"ThisDisplay", {hostDisplay2, hostDisplay1}, familyLocal, "box", "1", "one"},
        CookieCase{"OtherDisplayOnly", {hostDisplay2}, familyLocal, "box", "1", std::nullopt},
        CookieCase{"OtherHostOnly", {otherHost}, familyLocal, "box", "1", std::nullopt},
        CookieCase{"EveryDisplay", {anyDisplay}, familyLocal, "box", "7", "any"},
        CookieCase{
            "FirstOfTwoThatMatch", {anyDisplay, hostDisplay1}, familyLocal, "box", "1", "any"},
        CookieCase{
            "Wildcard", {wild}, familyInternet, std::string("\x0a\x00\x00\x05", 4), "3", "wild"},
        CookieCase{"OtherProtocolSkipped", {xdm, hostDisplay1}, familyLocal, "box", "1", "one"},
        CookieCase{"OnlyOtherProtocol", {xdm}, familyLocal, "box", "1", std::nullopt},
        CookieCase{"AddressOfAnotherFamily",
                   {internet},
                   familyLocal,
                   std::string("\x0a\x00\x00\x05", 4),
                   "0",
                   std::nullopt},
        CookieCase{"Internet",
                   {hostDisplay1, internet},
                   familyInternet,
                   std::string("\x0a\x00\x00\x05", 4),
                   "0",
                   "net"}),
    [](const ::testing::TestParamInfo<CookieCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
} // namespace handpulse::x11
