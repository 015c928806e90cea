// The property reader against a scripted platform that records every call it gets.

#include "audio_prop.hpp"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace voxwatch {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// prop is run against ScriptedPlatform, which plays back one Script and records the arguments of
// each platform call in order. The size query comes first, and a data read follows when the query
// succeeds and its size holds at least one whole element, so calls[0] is the size query and
// calls[1] the data read. The parameterized test turns a Case into a Script and compares both the
// list returned and the calls made. The later tests cover the scope used when none is given,
// elements of other sizes and the packing of four-character codes.
constexpr Status failure = static_cast<Status>(fourCC("who?"));

// What the platform answers to one property read.
struct Script {
    Status sizeStatus = noErr;
    std::uint32_t size = 0;
    Status dataStatus = noErr;
    std::vector<std::uint32_t> written;    // values the data read writes (cut to the room)
    // Optional so that a reported count of 0 can be told from none given; one case reports 0 after
    // 8 bytes were written.
    std::optional<std::uint32_t> reported; // byte count reported back; else what was written
};

struct Call {
    bool isData = false;
    AudioObjectID object = 0;
    PropertyAddress address;
    std::uint32_t room = 0;                // data read: the size going in
    std::vector<unsigned char> bufferSeen; // data read: the buffer's bytes before writing
};

struct ScriptedPlatform {
    Script script;
    std::vector<Call> calls;

    Status dataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
        // Recorded before size is overwritten, so a test can see the value the caller passed in.
        calls.push_back({false, object, address, size, {}});
        // Set even when the status is a failure: with 8 bytes announced, an empty list must come
        // from the status and not from a zero size.
        size = script.size;
        return script.sizeStatus;
    }

    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) {
        auto* bytes = static_cast<unsigned char*>(out);
        // Copies size bytes from out ahead of the write below, so out must point to at least that
        // many initialized bytes.
        calls.push_back({true, object, address, size, {bytes, bytes + size}});
        // Values {1, 2, 3} take 12 bytes; with room for 8, the first two are copied and the buffer
        // is not overrun.
        const std::size_t count = std::min<std::size_t>(size, script.written.size() * 4);
        // An empty vector may give a null data(), which memcpy must not be handed even for zero
        // bytes.
        if (count > 0) {
            std::memcpy(out, script.written.data(), count);
        }
        size = script.reported.value_or(static_cast<std::uint32_t>(count));
        return script.dataStatus;
    }
};

// Keeps the machine's own byte order, so the result can be compared directly with a buffer filled
// in memory.
std::vector<unsigned char> bytesOf(const std::vector<std::uint32_t>& values) {
    std::vector<unsigned char> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

constexpr Selector anySelector = fourCC("dev#");
constexpr Scope inputScope = fourCC("inpt");

struct Case {
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    std::string name;
    Status sizeStatus = noErr;
    std::uint32_t size = 0;
    Status dataStatus = noErr;
    std::vector<std::uint32_t> written;
    std::optional<std::uint32_t> reported;
    std::uint32_t fill = 0;
    std::vector<std::uint32_t> expected;
    bool dataReadMade = false;
    std::uint32_t roomOffered = 0; // when the data read is made
};

class PropWith32BitElements : public ::testing::TestWithParam<Case> {};

TEST_P(PropWith32BitElements, ReturnsTheListAndMakesOnlyTheReadsDue) {
    const Case& c = GetParam();
    // Initialized by position: the values must follow the order of Script's fields, and the last
    // braces are the empty call list.
    ScriptedPlatform platform{{c.sizeStatus, c.size, c.dataStatus, c.written, c.reported}, {}};

    const auto list = prop<std::uint32_t>(platform, 42, anySelector, inputScope, c.fill);

    EXPECT_EQ(list, c.expected);
    // Fatal on a mismatch, because the indexing below relies on the count.
    ASSERT_EQ(platform.calls.size(), c.dataReadMade ? 2u : 1u);
    const Call& sizeQuery = platform.calls[0];
    EXPECT_FALSE(sizeQuery.isData);
    EXPECT_EQ(sizeQuery.room, 0u) << "size variable set to 0 before the size query";
    for (const Call& call : platform.calls) {
        EXPECT_EQ(call.object, 42u);
        EXPECT_EQ(call.address, (PropertyAddress{anySelector, inputScope, 0}));
    }
    if (c.dataReadMade) {
        const Call& dataRead = platform.calls[1];
        EXPECT_TRUE(dataRead.isData);
        EXPECT_EQ(dataRead.room, c.roomOffered);
        // The whole buffer offered holds the fill value before the platform writes into it.
        EXPECT_EQ(dataRead.bufferSeen,
                  bytesOf(std::vector<std::uint32_t>(c.roomOffered / 4, c.fill)));
    }
}

// Values stand in the order of Case's fields. The elements are size / 4 rounded down and the room
// is that count times 4: size 3 gives none and no data read, 7 gives one and room 4, 10 gives two
// and room 8. Where the data read fails, the values it wrote must not reach the list.
std::vector<Case> propCases() {
    return {

        Case{"SizeQueryFails", failure, 8, noErr, {7, 7}, {}, 0, {}, false, 0},
        Case{"SizeZero", noErr, 0, noErr, {}, {}, 0, {}, false, 0},
        Case{"SizeThree", noErr, 3, noErr, {1}, {}, 0, {}, false, 0},
        Case{"SizeEight", noErr, 8, noErr, {5, 6}, {}, 0, {5, 6}, true, 8},
        Case{"SizeEightOfZeros", noErr, 8, noErr, {}, 8, 0, {0, 0}, true, 8},
        Case{"ShortWriteKeepsLengthAndFill",
             noErr,
             8,
             noErr,
             {5},
             {},
             0xDEADBEEF,
             {5, 0xDEADBEEF},
             true,
             8},
        Case{"ReportedCountIsNotConsulted", noErr, 8, noErr, {5, 6}, 0, 0, {5, 6}, true, 8},
        Case{"DataReadFails", noErr, 8, failure, {5, 6}, {}, 0, {}, true, 8},
        // A size that is no whole multiple of the element: the trailing bytes are dropped and
        // the room offered never reaches past the whole elements.
        Case{"SizeTenOffersEight", noErr, 10, noErr, {1, 2, 3}, {}, 9, {1, 2}, true, 8},
        Case{"SizeSevenOffersFour", noErr, 7, noErr, {1, 2}, {}, 9, {1}, true, 4}};
}

INSTANTIATE_TEST_SUITE_P(Cases, PropWith32BitElements, ::testing::ValuesIn(propCases()),
                         [](const auto& test) { return test.param.name; });

TEST(Prop, LeavingOutTheScopeReadsTheGlobalScopeAtElementZero) {
    ScriptedPlatform platform{{noErr, 4, noErr, {3}, {}}, {}};

    // The last argument is the fill value; the scope is the one left out.
    EXPECT_THAT(prop<std::uint32_t>(platform, 1, fourCC("prs#"), 0u), ElementsAre(3u));

    ASSERT_EQ(platform.calls.size(), 2u);
    for (const Call& call : platform.calls) {
        EXPECT_EQ(call.address.selector, 0x70727323u);
        EXPECT_EQ(call.address.scope, 0x676C6F62u);
        EXPECT_EQ(call.address.element, 0u);
    }
}

TEST(Prop, EightByteElementsSplitTheSizeByEight) {
    // The middle value does not fit in 32 bits, so it comes back right only if both halves of an
    // element are kept together.
    std::vector<std::uint64_t> values{1, 0x100000000ull, 3};
    std::vector<std::uint32_t> words(6);
    std::memcpy(words.data(), values.data(), 24);
    ScriptedPlatform platform{{noErr, 24, noErr, words, {}}, {}};

    EXPECT_THAT(prop<std::uint64_t>(platform, 7, anySelector, 0ull), ElementsAreArray(values));
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[1].room, 24u);
}

TEST(Prop, StructElementsAreFilledWholeAndCountedByTheirStride) {
    struct Pair {
        std::uint16_t a;
        std::uint8_t b; // padded to a stride of 4
    };
    static_assert(sizeof(Pair) == 4);
    // 13 / 4 gives three elements and room 12. Nothing is written, so each element must still be
    // the fill, Pair{9, 8}.
    ScriptedPlatform platform{{noErr, 13, noErr, {}, {}}, {}};

    const auto list = prop<Pair>(platform, 7, anySelector, Pair{9, 8});

    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(platform.calls[1].room, 12u);
    for (const Pair& p : list) {
        EXPECT_EQ(p.a, 9);
        EXPECT_EQ(p.b, 8);
    }
}

TEST(Prop, FourCharacterCodesReadFromTheMostSignificantByte) {
    EXPECT_EQ(fourCC("glob"), 0x676C6F62u);
    EXPECT_EQ(fourCC("prs#"), 0x70727323u);
    // In decimal here; in hex it is 0x676F6E65, again with the first letter in the top byte.
    EXPECT_EQ(fourCC("gone"), 1735356005u);
}

} // namespace
} // namespace voxwatch
