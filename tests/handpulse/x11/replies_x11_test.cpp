#include "replies_x11.hpp"
#include "x_bytes.hpp"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace handpulse::x11 {
namespace {

using testing::connectionSetup;
using testing::DeviceDescription;
using testing::deviceInfo;
using testing::XBytes;

// `size` must not exceed bytes.size(), as nothing here checks it.
Bytes prefix(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return Bytes(bytes.data(), size);
}

// ---- the root window ----

const std::vector<std::uint8_t> twoScreens =
    connectionSetup({{0x111, {2, 0}}, {0x222, {1}}}, "vendor", 2);

// Screens are indexed from 0, so with two screens both 2 and -1 are out of range and give no
// value.
TEST(RootWindow, OfEachScreen) {
    EXPECT_EQ(rootWindow(twoScreens, 0), std::optional<std::uint32_t>(0x111));
    EXPECT_EQ(rootWindow(twoScreens, 1), std::optional<std::uint32_t>(0x222));
    EXPECT_EQ(rootWindow(twoScreens, 2), std::nullopt);
    EXPECT_EQ(rootWindow(twoScreens, -1), std::nullopt);
}

TEST(RootWindow, OnlyWhenTheSetUpHoldsTheWholeScreen) {
    // Fixed part, padded vendor, two formats; the first screen with its depths and visuals.
    const std::size_t firstScreen = 40 + 8 + 2 * 8;
    // The first screen starts at 40 + 8 + 16 = 64. Its 40-byte record, a depth with two visuals
    // (56 bytes) and an empty depth (8 bytes) put the second at 168. A root is therefore expected
    // from 104 and 208 bytes on: the fixed record is enough, and the screen's own depths may be
    // cut off.
    const std::size_t secondScreen = firstScreen + 40 + (8 + 2 * 24) + 8;
    for (std::size_t size = 0; size < twoScreens.size(); ++size) {
        auto first = rootWindow(prefix(twoScreens, size), 0);
        auto second = rootWindow(prefix(twoScreens, size), 1);
        EXPECT_EQ(first.has_value(), size >= firstScreen + 40) << "cut after " << size;
        EXPECT_EQ(second.has_value(), size >= secondScreen + 40) << "cut after " << size;
    }
}

TEST(RootWindow, VendorOrFormatsClaimedBeyondTheSetUp) {
    // Offset 24 holds the vendor length and 29 the number of formats. Both lie before the screens,
    // so overstating either puts even the first screen out of reach.
    auto longVendor = XBytes().append(twoScreens).set<std::uint16_t>(24, 0xFFFF).bytes();
    EXPECT_EQ(rootWindow(longVendor, 0), std::nullopt);
    auto manyFormats = XBytes().append(twoScreens).set<std::uint8_t>(29, 0xFF).bytes();
    EXPECT_EQ(rootWindow(manyFormats, 0), std::nullopt);
    // The first screen's depths begin at 64 + 40 = 104, with the visual count two bytes in. The
    // first root is read before that count matters; the second screen can be found only by
    // stepping over the visuals claimed.
    auto manyVisuals = XBytes().append(twoScreens).set<std::uint16_t>(104 + 2, 0xFFFF).bytes();
    EXPECT_EQ(rootWindow(manyVisuals, 0), std::optional<std::uint32_t>(0x111));
    EXPECT_EQ(rootWindow(manyVisuals, 1), std::nullopt);
}

// ---- the device list ----

struct Listed {
    std::uint16_t id;
    bool master;
    std::vector<std::uint16_t> scrollAxes;
    bool operator==(const Listed&) const = default;
};

// Copies the compared members into Listed, whose defaulted equality also makes the order of the
// axes count.
std::vector<Listed> listed(Bytes reply) {
    std::vector<Listed> result;
    for (const DeviceInfo& device : deviceList(reply)) {
        result.push_back({device.id, device.master, device.scrollAxes});
    }
    return result;
}

const std::vector<DeviceDescription> devices = {
    {2, testing::masterPointerType, "Virtual core pointer", {testing::valuatorClass(0)}},
    {6,
     testing::slavePointerType,
     "touchpad",
     {testing::valuatorClass(0), testing::valuatorClass(1), testing::scrollClass(2),
      testing::scrollClass(3)}},
    {7, testing::slaveKeyboardType, "kbd", {testing::keyClass(5)}},
};

std::vector<std::uint8_t> infosOf(const std::vector<DeviceDescription>& descriptions) {
    XBytes infos;
    for (const DeviceDescription& description : descriptions) {
        infos.append(deviceInfo(description));
    }
    return infos.bytes();
}

// Axes come from scroll classes only: the master's valuator 0 and the touchpad's valuators 0 and 1
// do not appear. Keyboards are listed too, with no axes.
const std::vector<Listed> allListed = {{2, true, {}}, {6, false, {2, 3}}, {7, false, {}}};

TEST(DeviceList, IdsMastersAndScrollAxes) {
    auto reply = testing::queryDeviceReply(3, infosOf(devices));
    EXPECT_EQ(listed(reply), allListed);
}

TEST(DeviceList, ACutReplyListsTheDevicesItHoldsWhole) {
    auto reply = testing::queryDeviceReply(3, infosOf(devices));
    std::vector<std::size_t> ends;
    // Devices follow the 32-byte header. With infos of 76, 156 and 44 bytes the ends are 108, 264
    // and 308, so a reply cut after 200 bytes lists just the first device.
    std::size_t end = 32;
    for (const DeviceDescription& description : devices) {
        end += deviceInfo(description).size();
        ends.push_back(end);
    }
    for (std::size_t size = 0; size <= reply.size(); ++size) {
        std::size_t whole = 0;
        // An end equal to `size` counts as whole, since the device's last byte is then the last
        // one kept.
        while (whole < ends.size() && ends[whole] <= size) {
            ++whole;
        }
        auto expected = std::vector<Listed>(allListed.begin(),
                                            allListed.begin() + static_cast<std::ptrdiff_t>(whole));
        EXPECT_EQ(listed(prefix(reply, size)), expected) << "cut after " << size;
    }
}

TEST(DeviceList, CountClaimsMoreOrFewerDevicesThanSent) {
    auto infos = infosOf(devices);
    // Both the count and the bytes limit the walk: too high a count stops at the end of the data,
    // and a count of 1 leaves the later devices unread.
    EXPECT_EQ(listed(testing::queryDeviceReply(0xFFFF, infos)), allListed);
    EXPECT_EQ(listed(testing::queryDeviceReply(1, infos)),
              std::vector<Listed>(allListed.begin(), allListed.begin() + 1));
}

TEST(DeviceList, AClassThatCannotBeSteppedOverEndsTheWalk) {
    for (std::uint16_t length : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0xFFFF}}) {
        auto broken = devices;
        // Offset 2 of a class is its length in four-byte words. Zero would never advance, one word
        // is shorter than the three fields every class starts with, and 0xFFFF runs past the
        // reply. The touchpad is dropped whole, and the keyboard with it, because its start can no
        // longer be found.
        auto bent = XBytes().append(broken[1].classes[1]).set<std::uint16_t>(2, length).bytes();
        broken[1].classes[1] = bent;
        auto reply = testing::queryDeviceReply(3, infosOf(broken));
        EXPECT_EQ(listed(reply), std::vector<Listed>(allListed.begin(), allListed.begin() + 1))
            << "class length " << length;
    }
}

TEST(DeviceList, NameOrClassCountClaimedBeyondTheReply) {
    // These offsets count from the first device, since the infos are bent before the reply header
    // is put in front. The first device already fails, so the list is empty.
    for (std::size_t field : {6U, 8U}) { // the class count, the name length
        auto infos = XBytes().append(infosOf(devices)).set<std::uint16_t>(field, 0xFFFF).bytes();
        EXPECT_EQ(listed(testing::queryDeviceReply(3, infos)), std::vector<Listed>{})
            << "field " << field;
    }
}

TEST(DeviceList, AShortScrollClassIsSteppedOverButNamesNoAxis) {
    auto touchpad = devices[1];
    // The length of two words matches the eight bytes written, so the walk goes on to the next
    // class and the next device. Axis 2 is lost, while axis 3 and the keyboard are still found.
    touchpad.classes[2] = XBytes()
                              .u16(testing::scrollClassType)
                              .u16(2)
                              .u16(0)
                              .u16(2) // the axis, in a class too short to be a scroll class
                              .bytes();
    auto reply = testing::queryDeviceReply(2, infosOf({touchpad, devices[2]}));
    EXPECT_EQ(listed(reply), (std::vector<Listed>{{6, false, {3}}, {7, false, {}}}));
}

TEST(DeviceList, TooShortForAHeader) {
    auto reply = testing::queryDeviceReply(3, infosOf(devices));
    EXPECT_EQ(listed(prefix(reply, 31)), std::vector<Listed>{});
    EXPECT_EQ(listed(prefix(reply, 0)), std::vector<Listed>{});
}

// ---- the property ----

struct PropertyCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool set;
};

void PrintTo(const PropertyCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstItemTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(FirstItemTest, OnlyAPresentNonZeroByte) {
    EXPECT_EQ(firstItemSet(GetParam().reply), GetParam().set);
}

// Keeps the header with its claims of length and item count but drops the data they speak of.
std::vector<std::uint8_t> headerOnly(std::vector<std::uint8_t> reply) {
    reply.resize(32);
    return reply;
}

// The false cases mostly break one condition each: NoItems still carries a byte of 1 but counts
// zero items, and the 16- and 32-bit cases start with a byte of 1 but have the wrong format.
INSTANTIATE_TEST_SUITE_P(
    Replies, FirstItemTest,
    ::testing::Values(PropertyCase{"One", testing::propertyReply(8, 1, {1}), true},
                      PropertyCase{"AnyNonZeroByte", testing::propertyReply(8, 1, {0x80}), true},
                      PropertyCase{"Zero", testing::propertyReply(8, 1, {0}), false},
                      PropertyCase{"NoItems", testing::propertyReply(8, 0, {1}), false},
                      PropertyCase{"SixteenBits", testing::propertyReply(16, 1, {1, 0}), false},
                      PropertyCase{"ThirtyTwoBits", testing::propertyReply(32, 1, {1, 0, 0, 0}),
                                   false},
                      PropertyCase{"ItemsClaimedButNotSent",
                                   headerOnly(testing::propertyReply(8, 1000, {1})), false},
                      PropertyCase{"ShortHeader", std::vector<std::uint8_t>(20, 1), false},
                      PropertyCase{"Empty", {}, false}));

// ---- whole packets ----

std::vector<std::uint8_t> packet(std::uint8_t type, std::uint32_t words, std::size_t sent) {
    std::vector<std::uint8_t> bytes(sent, 0xAB);
    if (!bytes.empty()) {
        bytes[0] = type;
    }
    if (sent >= 8) {
        std::memcpy(bytes.data() + 4, &words, sizeof words);
    }
    return bytes;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

TEST(WholePackets, ErrorsEventsRepliesAndGenericEvents) {
    constexpr std::size_t limit = 1 << 20;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::optional<std::size_t> whole;
    };
    const Case cases[] = {
        {"Nothing", {}, 0},
        {"HalfAHead", packet(2, 0, 16), 0},
        {"AnError", packet(0, 99, 32), 32},
        // An event's bytes 4 to 7 are no length.
        {"AnEvent", packet(2, 99, 32), 32},
        {"ASentEvent", packet(0x82, 99, 32), 32},
        {"AReply", packet(1, 2, 40), 40},
        {"AReplyCut", packet(1, 2, 39), 0},
        {"AGenericEvent", packet(35, 3, 44), 44},
        {"ASentGenericEvent", packet(35 | 0x80, 3, 44), 44},
        {"TwoThenACut", joined({packet(2, 0, 32), packet(1, 1, 36), packet(1, 5, 40)}), 68},
        {"ThenAHeadCut", joined({packet(1, 1, 36), packet(1, 0, 31)}), 36},
        {"ClaimingTooMuch", joined({packet(1, 1, 36), packet(1, 0x3FFFFFFF, 32)}), std::nullopt},
        {"TooLongThoughWhole", packet(35, (limit / 4) + 1, 32 + limit + 4), std::nullopt},
        {"UpToTheLimit", packet(1, (limit - 32) / 4, limit), limit},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wholePackets(c.stream, limit), c.whole) << c.name;
    }
}

} // namespace
} // namespace handpulse::x11
