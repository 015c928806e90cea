// The tagged values of the native protocol: what the writer puts out byte for byte, and the
// reader on well-formed values, on values cut short at every byte, and on the malformed values
// a server could send.

#include "tagged_bytes.hpp"
#include "tagstruct_pulse.hpp"

#include <array>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace voxwatch::pulse {
namespace {

namespace t = fixture;

// Checks a writer and a reader of tagged values against byte sequences that are spelled out by
// hand or built by the fixture helpers. Two tables drive most of the reader's tests: well-formed
// values, each read twice over, cut short and given a wrong tag, and malformed ones, each of which
// must be refused. The reader keeps a failure once it has one, so the tests build a fresh reader
// for each input.
TEST(TagWriter, WritesTheProtocolsBytes) {
    TagWriter writer;
    writer.u32(0x01020304);
    writer.string("ab");
    const std::array<std::uint8_t, 2> data{7, 8};
    writer.arbitrary(data);
    const std::array<Property, 1> properties{Property{"application.name", "voxwatch"}};
    writer.properties(properties);
    EXPECT_EQ(writer.take(), t::join({{'L', 1, 2, 3, 4},
                                      {'t', 'a', 'b', 0},
                                      {'x', 0, 0, 0, 2, 7, 8},
                                      t::proplist({{"application.name", "voxwatch"}})}));
}

TEST(TagWriter, PropertyValuesCarryTheirTerminatingNul) {
    TagWriter writer;
    const std::array<Property, 1> properties{Property{"k", "v"}};
    writer.properties(properties);
    // The value "v" is sent as two bytes, 'v' and its NUL, so the length 2 stands both in the 'L'
    // number and in the 'x' block. The 'N' closes the list.
    EXPECT_EQ(writer.take(),
              Bytes({'P', 't', 'k', 0, 'L', 0, 0, 0, 2, 'x', 0, 0, 0, 2, 'v', 0, 'N'}));
}

// GoogleTest finds PrintTo through the argument's type and prints the name instead of raw bytes.
// The name also becomes the test's suffix, so it must be unique in its table and hold only
// letters, digits or underscores.
struct FieldCase {
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    Field field;
    Bytes bytes; // one well-formed value
};

class OneField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(OneField, IsReadWholeAndNothingMore) {
    const FieldCase& c = GetParam();
    // With two copies back to back, a skip that takes a byte too few or too many leaves the second
    // one misaligned, which a single copy could hide.
    Bytes twice = t::join({c.bytes, c.bytes});
    TagReader reader(twice);
    EXPECT_TRUE(reader.skip(c.field));
    EXPECT_FALSE(reader.atEnd());
    EXPECT_TRUE(reader.skip(c.field));
    EXPECT_TRUE(reader.atEnd());
}

TEST_P(OneField, CutShortAtAnyByteFailsAndStaysFailed) {
    const FieldCase& c = GetParam();
    // The length stops one short of the whole value: a five-byte number is cut to 0, 1, 2, 3 and 4
    // bytes.
    for (std::size_t length = 0; length < c.bytes.size(); ++length) {
        const Bytes cut(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(length));
        TagReader reader(cut);
        EXPECT_FALSE(reader.skip(c.field)) << "cut to " << length << " bytes";
        EXPECT_FALSE(reader.ok());
        EXPECT_FALSE(reader.u32());
        // This holds even for the cut to 0 bytes, where nothing is left: after a failure atEnd is
        // false, so true means that everything was read successfully.
        EXPECT_FALSE(reader.atEnd());
    }
}

TEST_P(OneField, AnotherTagIsRefused) {
    const FieldCase& c = GetParam();
    Bytes other = c.bytes;
    // Only the tag changes and the rest stays well formed, so the refusal must come from the tag.
    // The case needs at least one byte.
    other[0] = '?';
    TagReader reader(other);
    EXPECT_FALSE(reader.skip(c.field));
}

// Each entry runs through all three OneField tests. The channel maps of 0 and 32 are the accepted
// ends of the range; the malformed table has 33.
INSTANTIATE_TEST_SUITE_P(
    Fields, OneField,
    ::testing::Values(FieldCase{"U32", Field::u32, t::u32(7)}, FieldCase{"U8", Field::u8, t::u8(7)},
                      FieldCase{"True", Field::boolean, t::boolean(true)},
                      FieldCase{"False", Field::boolean, t::boolean(false)},
                      FieldCase{"String", Field::string, t::text("a string")},
                      FieldCase{"EmptyString", Field::string, t::text("")},
                      FieldCase{"NullString", Field::string, t::nullText()},
                      FieldCase{"Usec", Field::usec, t::usec(0x0102030405060708)},
                      FieldCase{"SampleSpec", Field::sampleSpec, t::sampleSpec()},
                      FieldCase{"ChannelMap", Field::channelMap, t::channelMap(2)},
                      FieldCase{"ChannelMapOfNone", Field::channelMap, t::channelMap(0)},
                      FieldCase{"ChannelMapOfMost", Field::channelMap, t::channelMap(32)},
                      FieldCase{"CVolume", Field::cvolume, t::cvolume(6)},
                      FieldCase{"Volume", Field::volume, t::volume()},
                      FieldCase{
                          "Proplist", Field::proplist,
                          t::proplist({{"media.name", "Recording"}, {"application.name", "a"}})},
                      FieldCase{"EmptyProplist", Field::proplist, t::proplist({})},
                      FieldCase{"FormatInfo", Field::formatInfo, t::formatInfo()}),
    [](const auto& test) { return test.param.name; });

TEST(TagReader, ReadsValues) {
    // 0xFFFFFFFE and 200 have their top bit set, so a reader that went through signed types would
    // show here.
    const Bytes bytes =
        t::join({t::u32(0xFFFFFFFE), t::u8(200), t::boolean(true), t::boolean(false)});
    TagReader reader(bytes);
    EXPECT_EQ(reader.u32(), 0xFFFFFFFEu);
    EXPECT_EQ(reader.u8(), 200);
    EXPECT_EQ(reader.boolean(), true);
    EXPECT_EQ(reader.boolean(), false);
    EXPECT_TRUE(reader.atEnd());
}

TEST(TagReader, AFailedReadFailsEveryLaterOne) {
    const Bytes bytes = t::join({t::text("not a number"), t::u32(1)});
    TagReader reader(bytes);
    EXPECT_FALSE(reader.u32());
    // The string was well formed and a fresh reader would accept it, so this failure comes from
    // the earlier one.
    EXPECT_FALSE(reader.skip(Field::string));
    EXPECT_FALSE(reader.u32());
    EXPECT_FALSE(reader.ok());
}

struct MalformedCase {
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    Field field;
    Bytes bytes;
};

Bytes withoutLastByte(Bytes bytes) {
    // The input must not be empty, as pop_back on an empty vector is undefined. The caller passes
    // a property list, whose last byte is its closing 'N'.
    bytes.pop_back();
    return bytes;
}

class MalformedField : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedField, IsRefused) {
    TagReader reader(GetParam().bytes);
    EXPECT_FALSE(reader.skip(GetParam().field));
}

// Each value is meant to break one rule. The 33 channel bytes and the 1020 volume bytes (255 times
// 4) are really there, so only the count can be refused. The two lengths of 0xFFFFFFF0 agree but
// only two bytes follow, and adding such a length to a 32-bit position could wrap round.
INSTANTIATE_TEST_SUITE_P(
    Values, MalformedField,
    ::testing::Values(
        MalformedCase{"StringWithoutItsNul", Field::string, {'t', 'a', 'b'}},
        MalformedCase{"BooleanOfAnotherByte", Field::boolean, {'2'}},
        MalformedCase{"ChannelMapOfTooMany", Field::channelMap, t::join({{'m', 33}, Bytes(33, 1)})},
        MalformedCase{"CVolumeOfTooMany", Field::cvolume, t::join({{'v', 255}, Bytes(1020, 0)})},
        MalformedCase{"CVolumeShortOfItsChannels", Field::cvolume, {'v', 2, 0, 1, 0, 0}},
        MalformedCase{"ProplistWithoutItsEnd", Field::proplist,
                      withoutLastByte(t::proplist({{"k", "v"}}))},
        MalformedCase{"ProplistKeyEmpty", Field::proplist,
                      t::join({{'P'}, t::text(""), t::u32(1), t::arbitrary({0}), {'N'}})},
        MalformedCase{"ProplistKeyNotAString", Field::proplist,
                      t::join({{'P'}, t::u32(1), t::u32(1), t::arbitrary({0}), {'N'}})},
        MalformedCase{"ProplistLengthsDisagree", Field::proplist,
                      t::join({{'P'}, t::text("k"), t::u32(3), t::arbitrary({'v', 0}), {'N'}})},
        MalformedCase{
            "ProplistValueLongerThanThePayload", Field::proplist,
            t::join(
                {{'P'}, t::text("k"), t::u32(0xFFFFFFF0), {'x'}, t::be32(0xFFFFFFF0), {'v', 0}})},
        MalformedCase{"ProplistValueNotArbitrary", Field::proplist,
                      t::join({{'P'}, t::text("k"), t::u32(2), t::text("v"), {'N'}})},
        MalformedCase{"FormatInfoWithoutEncoding", Field::formatInfo,
                      t::join({{'f'}, t::proplist({})})}),
    [](const auto& test) { return test.param.name; });

TEST(TagReader, NeverReadsPastItsPayload) {
    // The payload is the first part of a larger buffer; the value would fit only with the
    // bytes after it.
    const Bytes buffer = t::text("longer than the payload");
    // The view holds 't' and "long", while the NUL is at index 24 of the buffer, so a reader that
    // searched beyond its view would find it and wrongly succeed.
    TagReader reader(ByteView(buffer).first(5));
    EXPECT_FALSE(reader.skip(Field::string));
}

} // namespace
} // namespace voxwatch::pulse
