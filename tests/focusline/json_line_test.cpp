/*
 * Checks how text becomes one line of JSON and how that line reaches standard output. Raw strings
 * go through jsonLine, and the result is compared either byte for byte or after parsing it back
 * with nlohmann's ordered_json. Name and title are cut by characters before escaping, while the
 * path is kept whole, and much of the code probes that order and those limits. To see what
 * writeLine sends, the process's standard output is pointed at a temporary file for a moment.
 */
#include "json_line.hpp"
#include "text.hpp"

#include <cstdio>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace focusline {
namespace {

using nlohmann::ordered_json;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Both sides are std::string because the NUL case needs its length of one; a const char* would end
// at the NUL and test the empty string.
struct EscapeCase {
    std::string input;
    std::string expected;
};

class EscapeTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, WritesTheJsonForm) {
    EXPECT_EQ(esc(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scalars, EscapeTable,
    testing::Values(EscapeCase{"", ""}, EscapeCase{"plain text", "plain text"},
                    EscapeCase{"\t", "\\t"}, EscapeCase{"\n", "\\n"}, EscapeCase{"\r", "\\r"},
                    EscapeCase{"\"", "\\\""}, EscapeCase{"\\", "\\\\"},
                    EscapeCase{std::string(1, '\0'), "\\u0000"}, EscapeCase{"\x01", "\\u0001"},
                    // Backspace and form feed take the six-character form, not \b and \f.
                    EscapeCase{"\b", "\\u0008"}, EscapeCase{"\f", "\\u000c"},
                    EscapeCase{"\v", "\\u000b"}, EscapeCase{"\x0e", "\\u000e"},
                    // Hex digits are lower case.
                    EscapeCase{"\x1b", "\\u001b"}, EscapeCase{"\x1f", "\\u001f"},
                    EscapeCase{" ", " "},
                    // Everything from U+0020 up passes unchanged, the solidus and DEL among them.
                    EscapeCase{"/", "/"}, EscapeCase{"\x7f", "\x7f"},
                    EscapeCase{"\u0080", "\xc2\x80"}, EscapeCase{"\u009f", "\xc2\x9f"},
                    EscapeCase{"\u00e9", "\xc3\xa9"},
                    EscapeCase{"\u2028\u2029", "\xe2\x80\xa8\xe2\x80\xa9"},
                    EscapeCase{"\U0001F600", "\xf0\x9f\x98\x80"},
                    EscapeCase{"a\"b\\c\r\nd", "a\\\"b\\\\c\\r\\nd"}));

TEST(Escape, EveryAsciiCharacterSurvivesAJsonParser) {
    std::string all;
    // The counter is an int because a signed char cannot reach 0x80, so the loop would not end. It
    // stops there because a lone byte from 0x80 up is not valid UTF-8, which the parser rejects.
    for (int c = 0; c < 0x80; ++c) {
        all.push_back(static_cast<char>(c));
    }
    auto parsed = ordered_json::parse("\"" + esc(all) + "\"");
    EXPECT_EQ(parsed.get<std::string>(), all);
}

TEST(RecordLine, AllEmptyIsTheThirtyTwoByteSkeleton) {
    EXPECT_EQ(jsonLine("", "", ""), R"({"name":"","path":"","title":""})");
    EXPECT_EQ(jsonLine("", "", "").size(), 32u);
}

TEST(RecordLine, PiecesComeInOrderWithNothingBetween) {
    EXPECT_EQ(jsonLine("Tëxt \"Edit\"", "/Applications/TextEdit.app", "a\tb"),
              "{\"name\":\"T\xc3\xabxt \\\"Edit\\\"\",\"path\":\"/Applications/TextEdit.app\","
              "\"title\":\"a\\tb\"}");
}

TEST(RecordLine, EmptyObjectLineIsTwoBraces) {
    EXPECT_EQ(emptyObjectLine, "{}");
}

// Members of a parsed record line, in the order they appear.
std::vector<std::pair<std::string, std::string>> members(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> out;
    // ordered_json keeps the members as they came. Plain nlohmann::json would sort the keys, and
    // as name, path, title is also alphabetical order, a line with its members swapped would pass
    // unnoticed.
    auto parsed = ordered_json::parse(line);
    for (auto& [key, value] : parsed.items()) {
        out.emplace_back(key, value.get<std::string>());
    }
    return out;
}

struct LimitCase {
    const char* what;
    std::string name;
    std::string title;
    std::string writtenName;
    std::string writtenTitle;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, CutRawValuesByCharacters) {
    const auto& c = GetParam();
    auto line = jsonLine(c.name, "/p", c.title);
    auto got = members(line);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], std::make_pair(std::string("name"), c.writtenName));
    EXPECT_EQ(got[1], std::make_pair(std::string("path"), std::string("/p")));
    EXPECT_EQ(got[2], std::make_pair(std::string("title"), c.writtenTitle));
}

// Each of these three is one character made of several scalars (two, five and two), so a limit
// that counted bytes or scalars would cut too early and fail the cases below.
const std::string eAcute = "e\u0301";
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character
const std::string flag = "\U0001F1E9\U0001F1EA";                         // one character

// The limits are 200 characters for the name and 500 for the title. In crlfIsOne, 199 letters and
// the CR LF pair make 200 characters, so the b after them is dropped. nameOnlyTwoHundred gives
// both fields 300 letters to show that the limits are separate.
INSTANTIATE_TEST_SUITE_P(
    Values, Limits,
    testing::Values(LimitCase{"name200", repeat("a", 200), "", repeat("a", 200), ""},
                    LimitCase{"name201", repeat("a", 201), "", repeat("a", 200), ""},
                    LimitCase{"title500", "", repeat("b", 500), "", repeat("b", 500)},
                    LimitCase{"title501", "", repeat("b", 501), "", repeat("b", 500)},
                    LimitCase{"combiningPairs", repeat(eAcute, 300), "", repeat(eAcute, 200), ""},
                    LimitCase{"crlfIsOne", repeat("a", 199) + "\r\nb", "",
                              repeat("a", 199) + "\r\n", ""},
                    LimitCase{"zwjSequences", repeat(family, 201), "", repeat(family, 200), ""},
                    LimitCase{"regionalPairs", "", repeat(flag, 501), "", repeat(flag, 500)},
                    LimitCase{"nameOnlyTwoHundred", repeat("x", 300), repeat("x", 300),
                              repeat("x", 200), repeat("x", 300)}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(Limits, QuotationMarksAreCountedBeforeEscaping) {
    auto line = jsonLine("", "", repeat("\"", 600));
    const std::string prefix = R"({"name":"","path":"","title":")";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix);
    // The 2 is the closing quotation mark and brace. Of 600 marks 500 are kept, and each becomes
    // two bytes, giving 1000; a cut made after escaping would leave fewer.
    EXPECT_EQ(line.size() - prefix.size() - 2, 1000u);
    EXPECT_EQ(line.substr(prefix.size(), 1000), repeat("\\\"", 500));
}

TEST(Limits, CrLfPairIsWrittenAsFourBytes) {
    EXPECT_EQ(jsonLine("\r\n", "", ""), R"({"name":"\r\n","path":"","title":""})");
}

TEST(Limits, PathIsNeverCut) {
    std::string path = "/" + repeat("\u00e9", 9999);
    EXPECT_EQ(members(jsonLine("", path, ""))[1].second, path);
}

TEST(Limits, FirstCharactersOfZeroIsEmpty) {
    EXPECT_EQ(firstCharacters("abc", 0), "");
    EXPECT_EQ(firstCharacters("", 5), "");
}

// Values built from a pool of awkward scalars; every line must parse, with its members in
// order and each equal to its value after the limit.
TEST(RecordLine, EveryLineParsesBackToTheLimitedValues) {
    // Neighbours can merge: a drawn "\r" followed by "\n" is one character. The number of pieces
    // is therefore no measure of the characters, and the expected values are taken from
    // firstCharacters.
    const std::vector<std::string> pool = {
        "a",          "\"",           "\\",     "/",
        "\t",         "\n",           "\r",     std::string(1, '\0'),
        "\x1f",       "\x7f",         "\u00e9", "\u2028",
        "\U0001F600", eAcute,         family,   flag,
        "\r\n",       "\xef\xbf\xbd", " "};
    unsigned seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat
        // after short cycles in a generator of this kind.
        return (seed = seed * 1103515245u + 12345u) >> 16;
    };
    for (int round = 0; round < 200; ++round) {
        std::string values[3];
        for (auto& v : values) {
            // 0 to 699 pieces, so values can fall on both sides of the limits of 200 and 500.
            auto length = next() % 700;
            for (unsigned i = 0; i < length; ++i) {
                v += pool[next() % pool.size()];
            }
        }
        auto got = members(jsonLine(values[0], values[1], values[2]));
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].first, "name");
        EXPECT_EQ(got[0].second, std::string(firstCharacters(values[0], nameLimit)));
        EXPECT_EQ(got[1].first, "path");
        EXPECT_EQ(got[1].second, values[1]);
        EXPECT_EQ(got[2].first, "title");
        EXPECT_EQ(got[2].second, std::string(firstCharacters(values[2], titleLimit)));
    }
}

TEST(RecordLine, UnpairedSurrogateFromThePlatformIsWrittenAsReplacement) {
    // The lone surrogate is replaced in fromUtf16, before jsonLine sees it; U+FFFD then passes
    // through unescaped as its three UTF-8 bytes.
    auto title = fromUtf16(u"a\xD800z");
    EXPECT_EQ(jsonLine("", "", title),
              "{\"name\":\"\",\"path\":\"\",\"title\":\"a\xef\xbf\xbdz\"}");
}

// Runs writeLine with standard output sent to a file and returns the bytes written.
std::string capturedWrite(std::string_view line) {
    // Empties the stdio buffer first, or output left from earlier would land in the file.
    std::fflush(stdout);
    char name[] = "/tmp/focusline-write-XXXXXX";
    int file = mkstemp(name);
    int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    writeLine(line);
    // Has to come before standard output is restored, so that bytes stdio still holds go to the
    // file and not to the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string bytes;
    char buf[4096];
    // Both descriptors share one file offset, which the writing left at the end.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) {
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    close(file);
    unlink(name);
    return bytes;
}

TEST(WriteLine, WritesTheLineAndOneLineFeed) {
    EXPECT_EQ(capturedWrite(emptyObjectLine), "{}\n");
    auto line = jsonLine("n", "/p", "t");
    EXPECT_EQ(capturedWrite(line), line + "\n");
}

} // namespace
} // namespace focusline
