/*
 * Checks the conversions that turn UTF-16, supposed UTF-8 and Latin-1 into UTF-8, mostly through
 * tables of input and exact expected bytes. A pseudo-random test then holds the converters, the
 * well-formedness check and the JSON escaping against each other. The tables fix which bytes come
 * out for known edge cases, and the random test fixes properties that must hold for whatever bytes
 * it makes.
 */
#include "json_line.hpp"
#include "text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace focusline {
namespace {

// U+FFFD in UTF-8. As a std::string it can be joined to the literals in the tables.
const std::string fffd = "\xef\xbf\xbd";

struct Utf16Case {
    std::u16string input;
    std::string expected;
};

class Utf16Conversion : public testing::TestWithParam<Utf16Case> {};

// D83D DE00 combines to U+1F600, four bytes. In D83D D83D DE00 the first unit gets a replacement
// and the second must still pair with the third.
TEST_P(Utf16Conversion, ReadsUnpairedSurrogatesAsReplacement) {
    EXPECT_EQ(fromUtf16(GetParam().input), GetParam().expected);
}

// U+FFFF is a noncharacter but no surrogate, so it passes through as EF BF BF. DBFF DFFF is the
// highest pair, U+10FFFF. The NUL case gives its length, because a literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Units, Utf16Conversion,
    testing::Values(Utf16Case{u"", ""}, Utf16Case{u"Safari", "Safari"},
                    Utf16Case{u"\u00e9\u2028\uffff", "\xc3\xa9\xe2\x80\xa8\xef\xbf\xbf"},
                    Utf16Case{u"\xD83D\xDE00", "\xf0\x9f\x98\x80"},
                    Utf16Case{std::u16string(1, u'\0'), std::string(1, '\0')},
                    Utf16Case{u"a\xD83D", "a" + fffd}, // high surrogate at the end
                    Utf16Case{u"\xDE00z", fffd + "z"}, // lone low surrogate
                    Utf16Case{u"\xD83D\xD83D\xDE00", fffd + "\xf0\x9f\x98\x80"},
                    Utf16Case{u"\xDE00\xD83D", fffd + fffd}, // pair in the wrong order
                    Utf16Case{u"\xDBFF\xDFFF", "\xf4\x8f\xbf\xbf"}));

struct Utf8Case {
    std::string input;
    std::string expected;
};

class Utf8Conversion : public testing::TestWithParam<Utf8Case> {};

// A sequence that breaks off gives one replacement for the bytes that were still a valid start,
// and reading resumes at the byte that broke it. F0 9F 98 C3 A9 thus gives one replacement and
// then an intact C3 A9. In ED A0 80, A0 cannot follow ED, so each byte is replaced alone.
TEST_P(Utf8Conversion, ReplacesEachMaximalIllFormedSubpart) {
    EXPECT_EQ(fromUtf8(GetParam().input), GetParam().expected);
}

// Some literals are split because a hex escape swallows every hex digit after it: "\xbfb" would be
// a single escape. In the last case F1 80 80, E1 80 and C2 give one replacement each before the
// "b".
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Conversion,
    testing::Values(
        Utf8Case{"", ""}, Utf8Case{"xterm", "xterm"},
        Utf8Case{"\xc3\xa9\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
                 "\xc3\xa9\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
        Utf8Case{"\x80", fffd},
        Utf8Case{"a\xbf"
                 "b",
                 "a" + fffd + "b"},
        Utf8Case{"\xff\xfe", fffd + fffd},
        // Overlong forms: C0 and C1 never lead; E0 80 and F0 80 are cut at the second byte.
        Utf8Case{"\xc0\xaf", fffd + fffd}, Utf8Case{"\xe0\x80\xaf", fffd + fffd + fffd},
        Utf8Case{"\xf0\x80\x80\xaf", fffd + fffd + fffd + fffd},
        // Encoded surrogates and values above U+10FFFF.
        Utf8Case{"\xed\xa0\x80", fffd + fffd + fffd}, Utf8Case{"\xed\xbf\xbf", fffd + fffd + fffd},
        Utf8Case{"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd}, Utf8Case{"\xf5\x80", fffd + fffd},
        // Truncated sequences give one replacement each.
        Utf8Case{"\xe2\x82", fffd}, Utf8Case{"\xe2\x82z", fffd + "z"},
        Utf8Case{"\xf0\x9f\x98", fffd}, Utf8Case{"\xf0\x9f\x98\xc3\xa9", fffd + "\xc3\xa9"},
        // The worked example of the Unicode standard (table 3-8).
        Utf8Case{"\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64",
                 "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"}));

TEST(Utf8Conversion, AnyBytesBecomeValidJsonText) {
    // A fixed seed makes every run try the same strings, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&] {
        // Unsigned overflow wraps, as the generator needs. The shift drops the low bits, which
        // repeat after short periods in such a generator.
        return (seed = seed * 1103515245u + 12345u) >> 16;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // Lengths run from 0 to 23, so the empty string is possible too.
        auto length = next() % 24;
        for (unsigned i = 0; i < length; ++i) {
            // Mostly bytes around the UTF-8 boundaries, where the mistakes hide.
            static constexpr unsigned char edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                                      0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xed,
                                                      0xef, 0xf0, 0xf4, 0xf5, 0xff};
            // Two draws in three pick an edge byte; the rest keep the low eight bits of a fresh
            // draw. The condition is evaluated before the chosen branch, so the order of draws is
            // fixed.
            bytes.push_back(static_cast<char>(next() % 3 ? edges[next() % sizeof edges] : next()));
        }
        auto text = fromUtf8(bytes);
        EXPECT_EQ(fromUtf8(text), text) << "well-formed UTF-8 must pass unchanged";
        // Ties the check to the converter: the text may differ from the bytes exactly when they
        // are ill-formed.
        EXPECT_EQ(isWellFormedUtf8(bytes), text == bytes);
        EXPECT_TRUE(isWellFormedUtf8(fromUtf8OrLatin1(bytes)));
        // The quotes are added here, around the escaped text. NUL and other control characters may
        // not stand raw in a JSON string, and parse throws if one does.
        auto parsed = nlohmann::json::parse("\"" + esc(text) + "\"");
        EXPECT_EQ(parsed.get<std::string>(), text);
    }
}

// Bytes below 0x80 stay single and the others become two: E9 turns into C3 A9. The second input
// states its length because it begins with a NUL, and its four bytes become six.
TEST(Latin1Conversion, EveryByteIsItsOwnScalar) {
    EXPECT_EQ(fromLatin1("Caf\xe9"), "Caf\xc3\xa9");
    EXPECT_EQ(fromLatin1(std::string("\0\x7f\x80\xff", 4)),
              std::string("\0\x7f\xc2\x80\xc3\xbf", 6));
}

struct StringTypeCase {
    const char* label;
    std::string bytes;
    std::string text;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the type. Failures
// then show the label instead of raw bytes.
void PrintTo(const StringTypeCase& c, std::ostream* os) {
    *os << c.label;
}

class StringTypeText : public testing::TestWithParam<StringTypeCase> {};

// The choice is made for the whole string, and no case expects a replacement character. Pure ASCII
// reads the same either way.
TEST_P(StringTypeText, IsUtf8WhenWellFormedAndBeyondAsciiElseLatin1) {
    EXPECT_EQ(fromUtf8OrLatin1(GetParam().bytes), GetParam().text);
}

// In the Latin-1 reading each high byte gives two: ED A0 80 becomes C3 AD, C2 A0, C2 80.
INSTANTIATE_TEST_SUITE_P(
    Bytes, StringTypeText,
    testing::Values(StringTypeCase{"empty", "", ""}, StringTypeCase{"ascii", "XTerm", "XTerm"},
                    StringTypeCase{"utf8",
                                   "\xc3\x9cn\xc3\xaf"
                                   "c\xc3\xb8"
                                   "d\xc3\xa9",
                                   "\xc3\x9cn\xc3\xaf"
                                   "c\xc3\xb8"
                                   "d\xc3\xa9"},
                    StringTypeCase{"utf8 four bytes", "a\xf0\x9f\x98\x80", "a\xf0\x9f\x98\x80"},
                    StringTypeCase{"latin1", "Caf\xe9", "Caf\xc3\xa9"},
                    // Latin-1 that happens to hold a UTF-8 lead byte, but no sequence.
                    StringTypeCase{"latin1 with a lead byte", "\xc3 la carte", "\xc3\x83 la carte"},
                    // UTF-8 with one stray byte: the whole is Latin-1.
                    StringTypeCase{"utf8 with a stray byte", "\xc3\xa9\xff",
                                   "\xc3\x83\xc2\xa9\xc3\xbf"},
                    StringTypeCase{"encoded surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
                    StringTypeCase{"cut sequence", "ab\xe2\x82", "ab\xc3\xa2\xc2\x82"}));

} // namespace
} // namespace focusline
