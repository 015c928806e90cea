/*
 * Checks how raw X11 property bytes and a QueryClientIds reply become typed lists, titles,
 * classes, window facts and client pids. Small helpers build the input by hand: integers are
 * turned into bytes, and a property views those bytes under a type, a format and a claimed length.
 * The tests then make one of these disagree with the rest and expect either absence or just the
 * part that is really there. No X server is involved, so the atoms defined here are arbitrary
 * numbers; what matters is that a property and the atom table use the same ones.
 */
#include "properties_x11.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <list>
#include <string>

namespace focusline {
namespace {

// These values must stay distinct from each other and from 888, 999 and 12345, which the tests use
// as atoms that the table does not hold.
constexpr std::uint32_t utf8Atom = 300;
constexpr std::uint32_t compoundAtom = 301;
constexpr std::uint32_t hiddenAtom = 310;
constexpr std::uint32_t aboveAtom = 311;
constexpr std::uint32_t belowAtom = 312;
constexpr std::uint32_t fullscreenAtom = 313;
constexpr std::uint32_t dockAtom = 320;
constexpr std::uint32_t dialogAtom = 321;

// U+FFFD, the replacement character, in UTF-8: what a byte that is not well-formed text is
// expected to turn into.
const std::string fffd = "\xef\xbf\xbd";

// Only two window kinds are listed, so any other type atom counts as unknown. `allKinds` keeps its
// default, and the KindTold test relies on that default meaning that the list of kinds is
// complete.
XAtoms atoms() {
    XAtoms known;
    known.utf8String = utf8Atom;
    known.compoundText = compoundAtom;
    known.stateHidden = hiddenAtom;
    known.stateAbove = aboveAtom;
    known.stateBelow = belowAtom;
    known.stateFullscreen = fullscreenAtom;
    known.kinds = {{dockAtom, WindowKind::dock}, {dialogAtom, WindowKind::dialog}};
    return known;
}

// 32-bit words in the byte order of this machine, which is the order the server writes in.
std::string words(std::initializer_list<std::uint32_t> values) {
    std::string bytes;
    for (auto value : values) {
        char word[4];
        // Copying the bytes keeps the machine's own order and needs no aligned or aliased access
        // to the string.
        std::memcpy(word, &value, 4);
        bytes.append(word, 4);
    }
    return bytes;
}

// A property views its bytes; these stay for the whole test program.
std::string_view kept(std::string bytes) {
    // A list never moves its elements when it grows, so views handed out earlier stay valid. In a
    // vector, growth would move the strings, and a short string that holds its characters inside
    // itself would leave its view dangling.
    static std::list<std::string> store;
    return store.emplace_back(std::move(bytes));
}

// A property whose claimed length matches the bytes it came with.
XProperty list32(std::uint32_t type, std::string bytes) {
    // The bytes are moved away here, so the length below has to be taken from the view. Two words
    // give 8 bytes and a claimed length of 8 / 4 = 2 items.
    auto data = kept(std::move(bytes));
    return {type, 32, static_cast<std::uint32_t>(data.size() / 4), data};
}
// The length counts bytes here, as an item of format 8 is one byte. Text with a NUL inside must
// come as a std::string built with an explicit size, because a plain literal would end at its
// first NUL.
XProperty text8(std::uint32_t type, std::string bytes) {
    auto data = kept(std::move(bytes));
    return {type, 8, static_cast<std::uint32_t>(data.size()), data};
}

TEST(Items32, TakesOnlyTheTypeAndFormatAsked) {
    // A local string is enough for the properties that view it directly, since it outlives every
    // call in the test.
    const auto data = words({7, 8});
    EXPECT_EQ(items32(list32(windowAtom, data), windowAtom), (std::vector<std::uint32_t>{7, 8}));
    EXPECT_EQ(items32(list32(cardinalAtom, data), windowAtom), std::nullopt);
    // Four items of 2 bytes, and below eight items of 1 byte, both fill the 8 bytes exactly, so
    // the format alone is the reason for the refusal.
    EXPECT_EQ(items32({windowAtom, 16, 4, data}, windowAtom), std::nullopt);
    EXPECT_EQ(items32({windowAtom, 8, 8, data}, windowAtom), std::nullopt);
    EXPECT_EQ(items32({0, 32, 2, data}, 0), std::nullopt); // no property at all
    // An empty list of the right type is present and has no items, which differs from an absent
    // one. Asking for its first item, as item32 does, then gives nothing.
    EXPECT_EQ(items32(list32(windowAtom, ""), windowAtom), std::vector<std::uint32_t>{});
    EXPECT_EQ(item32(list32(windowAtom, ""), windowAtom), std::nullopt);
    EXPECT_EQ(item32(list32(windowAtom, data), windowAtom), 7u);
}

TEST(Items32, NeverReadsPastTheBytesThatCame) {
    const auto data = words({1, 2, 3});
    // More items claimed than came: only those that came.
    EXPECT_EQ(items32({atomAtom, 32, 1000000, data}, atomAtom)->size(), 3u);
    // Seven bytes hold one whole word; the 3 bytes left over are no item, however many are
    // claimed.
    EXPECT_EQ(items32({atomAtom, 32, 0xFFFFFFFF, data.substr(0, 7)}, atomAtom)->size(), 1u);
    // Fewer claimed than came (the rest is padding): only those claimed.
    EXPECT_EQ(items32({atomAtom, 32, 2, data}, atomAtom), (std::vector<std::uint32_t>{1, 2}));
}

TEST(Bytes8, TakesAnyTypeOfFormat8WithinTheBytesThatCame) {
    EXPECT_EQ(bytes8(text8(stringAtom, "abc")), "abc");
    // The type is not checked at this level: 12345 is an atom no table knows. classOf, netWmNameOf
    // and wmNameOf are expected to refuse types that are not theirs.
    EXPECT_EQ(bytes8(text8(12345, "abc")), "abc");
    EXPECT_EQ(bytes8({stringAtom, 8, 2, "abc\0"}), "ab"); // the rest is padding
    EXPECT_EQ(bytes8({stringAtom, 8, 0xFFFFFFFF, "abc"}), "abc");
    EXPECT_EQ(bytes8({stringAtom, 32, 3, "abc"}), std::nullopt);
    // Three items of 2 bytes match the 6 bytes given, so this fails for its format and not for its
    // length.
    EXPECT_EQ(bytes8({stringAtom, 16, 3, "abcdef"}), std::nullopt);
    EXPECT_EQ(bytes8({0, 8, 3, "abc"}), std::nullopt);
}

// `className` tells two outcomes apart: an empty string is a class that is present but empty, and
// nullopt means the property gives no class.
struct ClassCase {
    const char* label;
    XProperty property;
    std::optional<std::string> className;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failing case would be shown as a dump of the object's bytes instead of
// its label.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.label;
}

class ClassOf : public testing::TestWithParam<ClassCase> {};

TEST_P(ClassOf, IsTheSecondPartOfAString) {
    EXPECT_EQ(classOf(GetParam().property), GetParam().className);
}

// The class lies between the first NUL and the next one or the end, so "a\0B\0c\0" gives "B" and a
// missing final NUL does no harm. Text that is not valid UTF-8 is read as Latin-1: the byte E9
// becomes C3 A9. In the case cut off by its length, 6 claimed bytes cover just "xterm\0", and the
// class behind them must not be seen.
INSTANTIATE_TEST_SUITE_P(
    Properties, ClassOf,
    testing::Values(
        ClassCase{"both parts", text8(stringAtom, std::string("xterm\0XTerm\0", 12)), "XTerm"},
        ClassCase{"class not ended", text8(stringAtom, std::string("xterm\0XTerm", 11)), "XTerm"},
        ClassCase{"more parts", text8(stringAtom, std::string("a\0B\0c\0", 6)), "B"},
        ClassCase{"empty class", text8(stringAtom, std::string("\0\0", 2)), ""},
        ClassCase{"latin1", text8(stringAtom, std::string("c\0Caf\xe9", 6)), "Caf\xc3\xa9"},
        // xterm -class and GTK store UTF-8 under STRING.
        ClassCase{"utf8", text8(stringAtom, std::string("u\0\xc3\x9cn\xc3\xaf\0", 9)),
                  "\xc3\x9cn\xc3\xaf"},
        ClassCase{"instance alone", text8(stringAtom, std::string("xterm\0", 6)), std::nullopt},
        ClassCase{"no separator", text8(stringAtom, "xterm"), std::nullopt},
        ClassCase{"empty", text8(stringAtom, ""), std::nullopt},
        ClassCase{"class cut off by the claimed length",
                  {stringAtom, 8, 6, kept(std::string("xterm\0XTerm\0", 12))},
                  std::nullopt},
        ClassCase{"wrong type", text8(utf8Atom, std::string("a\0B\0", 4)), std::nullopt},
        ClassCase{
            "wrong format", {stringAtom, 32, 1, kept(std::string("a\0B\0", 4))}, std::nullopt}));

// Every property is left absent, so a test sets just those it is about.
WindowProperties viewable() {
    WindowProperties window;
    window.viewable = true;
    return window;
}

TEST(FactsOf, ReadsStatesDesktopAndTheFirstKnownType) {
    auto window = viewable();
    // 999 stands for a state that is not in the table; it must be skipped without ending the
    // search for the ones behind it.
    window.state = list32(atomAtom, words({999, hiddenAtom, belowAtom}));
    window.desktop = list32(cardinalAtom, words({2, 5}));
    // The order of the window's list decides, not that of the table: dialog comes before dock here
    // although the table names dock first. None and the unknown 888 are passed over.
    window.type = list32(atomAtom, words({0, 888, dialogAtom, dockAtom}));
    auto facts = factsOf(window, 42, atoms());
    EXPECT_TRUE(facts.viewable);
    EXPECT_TRUE(facts.hidden);
    EXPECT_FALSE(facts.keptAbove);
    EXPECT_TRUE(facts.keptBelow);
    EXPECT_EQ(facts.desktop, 2u);
    EXPECT_EQ(facts.kind, WindowKind::dialog);
    EXPECT_EQ(facts.pid, 42);
}

// With only some window types known, a type list tells the kind when it names none or names
// a known type first; the first type being any other atom could be one of the types not known.
TEST(KindTold, OnlyWhenTheFirstTypeListedIsKnownOrAllTypesAre) {
    auto some = atoms();
    some.allKinds = false;
    struct Case {
        XProperty type;
        bool told;
    };
    // With 888 in front of dialog, factsOf would settle for dialog, yet 888 may be a kind whose
    // atom is still missing from the table, so the answer cannot be relied on. A known atom in
    // front settles it whatever follows.
    for (const auto& [type, told] : std::vector<Case>{
             {XProperty{}, true},
             {list32(atomAtom, ""), true},
             {list32(atomAtom, words({dialogAtom, 888})), true},
             {list32(atomAtom, words({dockAtom})), true},
             {list32(atomAtom, words({888, dialogAtom})), false},
             {list32(atomAtom, words({0, dialogAtom})), false},
             // Not a type list at all: no kind, whatever the atoms.
             {list32(cardinalAtom, words({888})), true},
         }) {
        EXPECT_EQ(kindTold(type, some), told) << type.data.size();
        // Once the table is complete, an unknown atom can be ruled out as a kind, so the same
        // lists all count as told.
        EXPECT_TRUE(kindTold(type, atoms()));
    }
}

TEST(FactsOf, ReadsFullscreen) {
    auto window = viewable();
    window.state = list32(atomAtom, words({aboveAtom, fullscreenAtom}));
    auto facts = factsOf(window, 42, atoms());
    EXPECT_TRUE(facts.fullscreen);
    EXPECT_TRUE(facts.keptAbove);
    // Being kept above would put the window on layer 3; fullscreen overrides that.
    EXPECT_EQ(layerOf(facts), 0);
    window.state = list32(atomAtom, words({aboveAtom}));
    EXPECT_FALSE(factsOf(window, 42, atoms()).fullscreen);
}

TEST(FactsOf, BogusPropertiesReadAsAbsent) {
    auto window = viewable();
    // Each property carries a plausible value but has a wrong type or format: CARDINAL for a list
    // of atoms, format 8 for the desktop, format 16 for the type and WINDOW for the pid.
    window.state = list32(cardinalAtom, words({hiddenAtom}));
    window.desktop = text8(cardinalAtom, "1");
    window.type = {atomAtom, 16, 2, kept(words({dockAtom}))};
    window.netWmPid = list32(windowAtom, words({77}));
    // No owner is passed, since a known one would hide whether the malformed pid property was
    // used.
    auto facts = factsOf(window, std::nullopt, atoms());
    EXPECT_FALSE(facts.hidden);
    EXPECT_EQ(facts.desktop, std::nullopt);
    EXPECT_EQ(facts.kind, std::nullopt);
    EXPECT_EQ(facts.pid, std::nullopt);
}

TEST(FactsOf, AnAtomTheServerDoesNotKnowMatchesNothing) {
    auto window = viewable();
    // A client may list None; it must not match an atom that was never interned.
    window.state = list32(atomAtom, words({0}));
    window.type = list32(atomAtom, words({0}));
    XAtoms unknown;
    // The table's one kind has atom 0 as well, so a plain comparison with the listed None would
    // make this window a dock.
    unknown.kinds = {{0, WindowKind::dock}};
    auto facts = factsOf(window, std::nullopt, unknown);
    EXPECT_FALSE(facts.hidden || facts.keptAbove || facts.keptBelow);
    EXPECT_EQ(facts.kind, std::nullopt);
    EXPECT_EQ(netWmNameOf(text8(utf8Atom, "x"), unknown), std::nullopt);
}

TEST(FactsOf, NetWmPidStandsInOnlyForAnUnknownOwner) {
    auto window = viewable();
    window.netWmPid = list32(cardinalAtom, words({77}));
    EXPECT_EQ(factsOf(window, std::nullopt, atoms()).pid, 77);
    // The owner passed in wins over the property, which still says 77.
    EXPECT_EQ(factsOf(window, 5, atoms()).pid, 5);
}

// Invalid bytes pass through unchanged at this stage; titleOf repairs them later. An empty value
// is kept as an empty string, because it means something else than no property.
TEST(NetWmNameOf, KeepsTheBytesOfAUtf8StringAsStored) {
    EXPECT_EQ(netWmNameOf(text8(utf8Atom, "bad \xff"), atoms()), "bad \xff");
    EXPECT_EQ(netWmNameOf(text8(utf8Atom, ""), atoms()), "");
    EXPECT_EQ(netWmNameOf(text8(stringAtom, "latin"), atoms()), std::nullopt);
    EXPECT_EQ(netWmNameOf({utf8Atom, 32, 1, "abcd"}, atoms()), std::nullopt);
    EXPECT_EQ(netWmNameOf({}, atoms()), std::nullopt);
}

TEST(WmNameOf, DecodesEachTextTypeToWellFormedUtf8) {
    // Text that is not compound text must be converted without the decoder. ADD_FAILURE does not
    // end the test, so a value still has to be returned.
    auto never = [](std::string_view) -> std::optional<std::string> {
        ADD_FAILURE() << "decoder called";
        return std::nullopt;
    };
    EXPECT_EQ(wmNameOf(text8(stringAtom, "caf\xe9"), atoms(), never), "caf\xc3\xa9");
    EXPECT_EQ(wmNameOf(text8(stringAtom, "caf\xc3\xa9"), atoms(), never), "caf\xc3\xa9");
    // The lone C3 opens a two-byte sequence that never ends, so it is replaced, not dropped.
    EXPECT_EQ(wmNameOf(text8(utf8Atom, "ok\xc3"), atoms(), never), "ok" + fffd);
    EXPECT_EQ(wmNameOf(text8(12345, "x"), atoms(), never), std::nullopt);
    EXPECT_EQ(wmNameOf({stringAtom, 32, 1, "abcd"}, atoms(), never), std::nullopt);
    EXPECT_EQ(wmNameOf({}, atoms(), never), std::nullopt);
}

TEST(WmNameOf, RepairsWhateverTheCompoundTextDecoderGives) {
    std::string seen;
    auto decoder = [&](std::string_view bytes) -> std::optional<std::string> {
        seen = bytes;
        // A euro sign and a space, then ED A0 80, the encoding of a surrogate, which UTF-8 does
        // not allow. Each of its three bytes is replaced separately, hence three replacement
        // characters below.
        return "\xe2\x82\xac \xed\xa0\x80";
    };
    EXPECT_EQ(wmNameOf({compoundAtom, 8, 3, "\x1b-b\xa4"}, atoms(), decoder),
              "\xe2\x82\xac " + fffd + fffd + fffd);
    EXPECT_EQ(seen, "\x1b-b"); // only the bytes the property holds
    auto fails = [](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
    };
    EXPECT_EQ(wmNameOf(text8(compoundAtom, "\x1b"), atoms(), fails), std::nullopt);
    XAtoms noCompoundText = atoms();
    noCompoundText.compoundText = 0;
    // The earlier call left its bytes in `seen`; clearing it makes the last check prove that the
    // decoder was not called again.
    seen.clear();
    EXPECT_EQ(wmNameOf(text8(compoundAtom, "x"), noCompoundText, decoder), std::nullopt);
    EXPECT_EQ(seen, "");
}

// A property of which only the first part came: `bytesAfter` more bytes remain.
XProperty firstPart(std::uint32_t type, std::string bytes, std::uint32_t bytesAfter) {
    // The claimed length covers the part that came, and `bytesAfter` alone says that the text goes
    // on.
    auto property = text8(type, std::move(bytes));
    property.bytesAfter = bytesAfter;
    return property;
}

struct GlanceCase {
    const char* label;
    XProperty netWmName;
    XProperty wmName;
    TitleGlance::Kind kind;
    std::optional<std::string> title; // titled: the title titleOf reads
    bool fromNetWmName = false;       // partial: which property is read whole
    bool wholeMayBeEmpty = false;
};

void PrintTo(const GlanceCase& c, std::ostream* os) {
    *os << c.label;
}

class GlanceAtTitle : public testing::TestWithParam<GlanceCase> {};

TEST_P(GlanceAtTitle, TellsTheTitleItsAbsenceOrWhatToReadWhole) {
    const auto& c = GetParam();
    int decoded = 0;
    // Gives the three outcomes a glance has to tell apart: failure, success with no text, and text
    // marked with "ct:" so that a title shows it went through here. The calls are counted for the
    // check on partial texts.
    auto decoder = [&](std::string_view bytes) -> std::optional<std::string> {
        ++decoded;
        if (bytes == "\x1b") {
            return std::nullopt; // undecodable
        }
        return bytes == "\x1b(B" ? "" : "ct:" + std::string(bytes);
    };
    auto glance = glanceAtTitle(c.netWmName, c.wmName, atoms(), decoder);
    EXPECT_EQ(glance.kind, c.kind);
    // The names go through titleOf as a caller would pass them. An untitled glance must carry no
    // name at all: with an empty `netWmName` titleOf would return "" where nullopt is expected.
    XWindowFacts facts;
    facts.netWmName = glance.netWmName;
    facts.wmName = glance.wmName;
    EXPECT_EQ(titleOf(facts), c.title);
    // For the other kinds these two flags are not checked, so their values in such cases say
    // nothing.
    if (c.kind == TitleGlance::Kind::partial) {
        EXPECT_EQ(glance.fromNetWmName, c.fromNetWmName);
        EXPECT_EQ(glance.wholeMayBeEmpty, c.wholeMayBeEmpty);
        EXPECT_EQ(decoded, 0) << "a partial text is decoded only once read whole";
    }
}

using Kind = TitleGlance::Kind;

// WM_NAME counts only when _NET_WM_NAME is absent or of the wrong type; an empty or unfinished
// _NET_WM_NAME still takes precedence. An unfinished text that starts with "ab" cannot turn out
// empty, but compound text can, as the part that came may be an escape sequence that yields no
// characters.
INSTANTIATE_TEST_SUITE_P(
    Titles, GlanceAtTitle,
    testing::Values(
        GlanceCase{"none", {}, {}, Kind::untitled, std::nullopt},
        GlanceCase{"net name", text8(utf8Atom, "Draft"), {}, Kind::titled, "Draft"},
        GlanceCase{
            "net name repaired", text8(utf8Atom, "a\xff"), {}, Kind::titled, "a\xef\xbf\xbd"},
        // An empty _NET_WM_NAME says the title is empty, whatever WM_NAME says.
        GlanceCase{"empty net name", text8(utf8Atom, ""), text8(stringAtom, "old"), Kind::untitled,
                   std::nullopt},
        GlanceCase{"net name goes on", firstPart(utf8Atom, "Dra", 5000), text8(stringAtom, "old"),
                   Kind::partial, std::nullopt, true},
        GlanceCase{"net name of the wrong type", text8(stringAtom, "x"), text8(stringAtom, "plain"),
                   Kind::titled, "plain"},
        GlanceCase{"latin1 name", {}, text8(stringAtom, "caf\xe9"), Kind::titled, "caf\xc3\xa9"},
        GlanceCase{"utf8 name", {}, text8(utf8Atom, "caf\xc3\xa9"), Kind::titled, "caf\xc3\xa9"},
        GlanceCase{"empty name", {}, text8(stringAtom, ""), Kind::untitled, std::nullopt},
        GlanceCase{"name goes on",
                   {},
                   firstPart(stringAtom, "ab", 10),
                   Kind::partial,
                   std::nullopt,
                   false,
                   false},
        GlanceCase{"name of another type", {}, text8(12345, "x"), Kind::untitled, std::nullopt},
        GlanceCase{"name of another format",
                   {},
                   {stringAtom, 32, 1, "abcd"},
                   Kind::untitled,
                   std::nullopt},
        GlanceCase{"compound text", {}, text8(compoundAtom, "x"), Kind::titled, "ct:x"},
        GlanceCase{"compound text of no text",
                   {},
                   text8(compoundAtom, "\x1b(B"),
                   Kind::untitled,
                   std::nullopt},
        GlanceCase{"undecodable compound text",
                   {},
                   text8(compoundAtom, "\x1b"),
                   Kind::untitled,
                   std::nullopt},
        GlanceCase{"compound text goes on",
                   {},
                   firstPart(compoundAtom, "\x1b(B", 100),
                   Kind::partial,
                   std::nullopt,
                   false,
                   true}));

// One value of a QueryClientIds reply.
std::string clientValue(std::uint32_t client, std::uint32_t mask, const std::string& value) {
    // Three header words, the last being the value's size in bytes, then the value itself. A
    // single pid thus takes 12 + 4 = 16 bytes.
    return words({client, mask, static_cast<std::uint32_t>(value.size())}) + value;
}

// The upper 11 bits tell the client, the lower 21 the resource within it: 0x00400001 & 0xFFE00000
// = 0x00400000.
constexpr std::uint32_t clientBits = 0xFFE00000;

TEST(ClientPidsOf, ReadsEachClientsPidByItsResourceBase) {
    auto ids = clientValue(0x00400001, localClientPidMask, words({1234})) +
               clientValue(0x00600000, 1, "") + // a client XID value: no pid
               clientValue(0x00800005, localClientPidMask, words({99}));
    auto pids = clientPidsOf(3, ids, clientBits);
    EXPECT_EQ(pids, (ClientPidMap{{0x00400000, 1234}, {0x00800000, 99}}));
}

TEST(ClientPidsOf, SkipsValuesOfAnotherSize) {
    // A pid value must be exactly 4 bytes. Those of 8 and 0 bytes are stepped over by their stated
    // size, so the third is still found.
    auto ids = clientValue(0x00400000, localClientPidMask, words({1, 2})) +
               clientValue(0x00600000, localClientPidMask, "") +
               clientValue(0x00800000, localClientPidMask, words({3}));
    EXPECT_EQ(clientPidsOf(3, ids, clientBits), (ClientPidMap{{0x00800000, 3}}));
}

TEST(ClientPidsOf, StopsAtTheEndOfTheBytesThatCame) {
    // 32 bytes, 16 for each value; the cuts below are measured from this.
    auto whole = clientValue(0x00400000, localClientPidMask, words({10})) +
                 clientValue(0x00600000, localClientPidMask, words({20}));
    // More values claimed than came.
    EXPECT_EQ(clientPidsOf(1000, whole, clientBits).size(), 2u);
    // Fewer claimed than came.
    EXPECT_EQ(clientPidsOf(1, whole, clientBits).size(), 1u);
    // The second value cut short, in its header or in its item.
    EXPECT_EQ(clientPidsOf(2, whole.substr(0, whole.size() - 1), clientBits).size(), 1u);
    // 24 bytes leave the second value 8 of its 12 header bytes, so its size cannot be read.
    EXPECT_EQ(clientPidsOf(2, whole.substr(0, 16 + 8), clientBits).size(), 1u);
    // A value claiming more bytes than there are ends the list.
    auto huge = words({0x00400000, localClientPidMask, 0xFFFFFFFC, 10});
    // Added in 32 bits, 12 + 0xFFFFFFFC wraps to 8 and would seem to fit in the 16 bytes given.
    // The stated size has to be held against the bytes that remain.
    EXPECT_TRUE(clientPidsOf(1, huge, clientBits).empty());
    EXPECT_TRUE(clientPidsOf(5, "", clientBits).empty());
}

} // namespace
} // namespace focusline
