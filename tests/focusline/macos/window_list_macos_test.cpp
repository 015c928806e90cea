// focusline's macOS window list reader (window_list_macos.cpp) against the stand-in frameworks,
// run through the program's core: the line a run writes for the window list CoreGraphics
// gives, the exact call that asks for it, and every reference given back once.

#include "focus.hpp"
#include "standin_fixture.hpp"
#include "window_list_macos.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace focusline {
namespace {

using namespace macos_standin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fits in a signed 8-bit number, so the same id can be stored in each of the number types that
// ownerPids expects to match, and differs from the 7 that marks another application's window.
constexpr std::int32_t appPid = 42;

// The frontmost application; only its process id matters to the window scan.
class Frontmost final : public Application {
public:
    std::optional<std::string> localizedName() override { return "Notes"; }
    std::optional<FileUrl> bundleURL() override {
        return FileUrl{"/Applications/Notes.app", "Notes"};
    }
    std::optional<FileUrl> executableURL() override { return std::nullopt; }
    std::int32_t processIdentifier() override { return appPid; }
};

// The macOS desktop with AppKit's part played by the test and the window list read for real.
class StandinDesktop final : public Desktop {
public:
    bool frontmost = true;
    std::unique_ptr<Application> frontmostApplication() override {
        return frontmost ? std::make_unique<Frontmost>() : nullptr;
    }
    WindowList copyWindowInfo() override { return copyOnScreenWindowList(); }
};

// The title is pasted in as it stands, so callers pass text that needs no JSON escaping. Name and
// path must agree with what Frontmost returns.
std::string lineWithTitle(const std::string& title) {
    return R"({"name":"Notes","path":"/Applications/Notes.app","title":")" + title + R"("})";
}

// A window dictionary as CoreGraphics makes one: the three keys the scan reads, and others.
Ref window(Ref pid, Ref layer, std::optional<Ref> name) {
    std::vector<std::pair<Ref, Ref>> entries;
    // This entry and the bounds, on-screen and alpha ones are there to be passed over: a nested
    // dictionary, a boolean and floating-point values must not upset the reading of a record.
    entries.emplace_back(text("kCGWindowNumber"), integer(kCFNumberSInt32Type, 812));
    entries.emplace_back(retained(kCGWindowOwnerPID), std::move(pid));
    entries.emplace_back(retained(kCGWindowLayer), std::move(layer));
    entries.emplace_back(text("kCGWindowBounds"),
                         dictionaryOf(entry(text("X"), real(kCFNumberCGFloatType, 10.0)),
                                      entry(text("Height"), real(kCFNumberCGFloatType, 300.0))));
    entries.emplace_back(text("kCGWindowIsOnscreen"), boolean(true));
    entries.emplace_back(text("kCGWindowAlpha"), real(kCFNumberFloat32Type, 1.0));
    // Without a name the key is left out altogether, which differs from an empty title, where the
    // key is present with empty text.
    if (name) {
        entries.emplace_back(retained(kCGWindowName), std::move(*name));
    }
    return dictionary(std::move(entries));
}

Ref window(std::int64_t pid, std::int64_t layer, std::u16string name) {
    return window(integer(kCFNumberSInt32Type, pid), integer(kCFNumberSInt32Type, layer),
                  text(std::move(name)));
}

class WindowListTest : public StandinTest {
protected:
    StandinDesktop desktop;

    // Runs report once against the desktop and returns the line it gave. A window list has to be
    // given beforehand, or the run sees none. Tests that go through here also check that exactly
    // one line came out.
    std::string run() {
        std::string written;
        int lines = 0;
        report(desktop, [&](std::string_view line) {
            written = line;
            ++lines;
        });
        EXPECT_EQ(lines, 1);
        return written;
    }
};

TEST_F(WindowListTest, AsksForTheOnScreenListWithoutDesktopElementsAndReleasesItOnce) {
    giveWindowList(labelled("list", arrayOf(window(7, 0, u"Other"), window(appPid, 0, u"Draft"))));
    EXPECT_EQ(run(), lineWithTitle("Draft"));
    // 17 is 1 + 16, CoreGraphics' options for on-screen windows only and for leaving out desktop
    // elements; 0 is kCGNullWindowID, as no window is the reference point.
    EXPECT_THAT(callsTo({"CGWindowListCopyWindowInfo"}),
                ElementsAre("CGWindowListCopyWindowInfo(17, 0)"));
    // Everything but the list itself was only got, never owned.
    EXPECT_THAT(callsTo({"CFRetain", "CFRelease"}), ElementsAre("CFRelease(list)"));
}

TEST_F(WindowListTest, NoFrontmostApplicationAsksForNoList) {
    desktop.frontmost = false;
    // With no application the line is the empty object, not a record with an empty title, and the
    // recorded framework calls stay empty.
    EXPECT_EQ(run(), "{}");
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(WindowListTest, NoListGivesAnEmptyTitle) {
    EXPECT_EQ(run(), lineWithTitle(""));
    // No list was given, so there is nothing to release; CFRelease on a null reference would
    // crash.
    EXPECT_THAT(callsTo({"CFRelease"}), IsEmpty());
}

// The result of a Copy function is owned whatever its type, so it has to be released even when it
// is turned down. The dictionary holds a window name to show that no title is taken from it.
TEST_F(WindowListTest, AResultThatIsNoArrayIsReleasedAndGivesAnEmptyTitle) {
    giveWindowList(labelled("notAList", dictionaryOf(entry(retained(kCGWindowName), text("T")))));
    EXPECT_EQ(run(), lineWithTitle(""));
    EXPECT_THAT(callsTo({"CFRelease"}), ElementsAre("CFRelease(notAList)"));
}

TEST_F(WindowListTest, AnEmptyListGivesAnEmptyTitle) {
    giveWindowList(arrayOf());
    EXPECT_EQ(run(), lineWithTitle(""));
}

TEST_F(WindowListTest, TheFirstTitledWindowOfTheApplicationOnLayerZeroWins) {
    // Passed over in turn: another process, layer 3, an empty title. Front is the first to meet
    // all three conditions, and Back after it changes nothing.
    giveWindowList(arrayOf(window(7, 0, u"Someone else's"), window(appPid, 3, u"Palette"),
                           window(appPid, 0, u""), window(appPid, 0, u"Front"),
                           window(appPid, 0, u"Back")));
    EXPECT_EQ(run(), lineWithTitle("Front"));
}

// A comparison of pointers would find none of the three keys here and leave the title empty. The
// numbers are also stored as SInt64, where the short form of window() uses SInt32.
TEST_F(WindowListTest, KeysAreMatchedByTheirTextNotByTheConstantObjects) {
    // Keys that equal the constants without being them, as another framework might build.
    giveWindowList(
        arrayOf(dictionaryOf(entry(text("kCGWindowOwnerPID"), integer(kCFNumberSInt64Type, appPid)),
                             entry(text("kCGWindowLayer"), integer(kCFNumberSInt64Type, 0)),
                             entry(text("kCGWindowName"), text("Copied keys")))));
    EXPECT_EQ(run(), lineWithTitle("Copied keys"));
}

TEST_F(WindowListTest, AWithheldTitleSkipsTheWindow) {
    giveWindowList(arrayOf(
        window(integer(kCFNumberSInt32Type, appPid), integer(kCFNumberSInt32Type, 0), std::nullopt),
        window(appPid, 0, u"Second")));
    EXPECT_EQ(run(), lineWithTitle("Second"));
}

TEST_F(WindowListTest, UnpairedSurrogatesBecomeReplacementCharacters) {
    // A high unit before z, a lone low unit and a high unit at the very end each become U+FFFD,
    // while D83D DE00 is a proper pair and becomes U+1F600. The z and the spaces also end the hex
    // escapes, which run on as long as hex digits follow.
    giveWindowList(arrayOf(window(appPid, 0, u"a\xD800z \xDC00 \xD83D\xDE00 end\xD83D")));
    EXPECT_EQ(run(), lineWithTitle("a\xEF\xBF\xBDz \xEF\xBF\xBD \xF0\x9F\x98\x80 end\xEF\xBF\xBD"));
}

// Names a parameterised case after its `name`.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

// ---- values of the wrong kind ----

struct WrongValue {
    // The values are makers rather than objects, so they are built while the test runs and not
    // while the cases are registered. Lambdas without captures convert to these pointers.
    const char* name;
    Ref (*pid)();
    Ref (*layer)();
    Ref (*title)();
};

void PrintTo(const WrongValue& c, std::ostream* out) {
    *out << c.name;
}

Ref pidNumber() {
    return integer(kCFNumberSInt32Type, appPid);
}
Ref layerZero() {
    return integer(kCFNumberSInt32Type, 0);
}
Ref aTitle() {
    return text("Wrong");
}

class WrongValueTest : public WindowListTest, public ::testing::WithParamInterface<WrongValue> {};

TEST_P(WrongValueTest, SkipsTheWindow) {
    const WrongValue& c = GetParam();
    // A wrong value costs the list one window, not the whole of it: the good window after it still
    // supplies the title. An element that is no record at all is treated more harshly, as
    // AllOrNothingTest shows.
    giveWindowList(arrayOf(window(c.pid(), c.layer(), c.title()), window(appPid, 0, u"Right")));
    EXPECT_EQ(run(), lineWithTitle("Right"));
}

// Each case has one wrong value and two right ones. Several would match if the reader were
// lenient: the text "42" or "0" if it were parsed, and false if a boolean counted as the number 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WrongValueTest,
    ::testing::Values(
        WrongValue{"PidAsText", [] { return text("42"); }, layerZero, aTitle},
        WrongValue{"PidAsBoolean", [] { return boolean(true); }, layerZero, aTitle},
        WrongValue{"PidAsArray", [] { return arrayOf(pidNumber()); }, layerZero, aTitle},
        WrongValue{"LayerAsText", pidNumber, [] { return text("0"); }, aTitle},
        WrongValue{"LayerAsBoolean", pidNumber, [] { return boolean(false); }, aTitle},
        WrongValue{"TitleAsNumber", pidNumber, layerZero,
                   [] {
                       return integer(kCFNumberSInt32Type, 1);
                   }},
        WrongValue{"TitleAsDictionary", pidNumber, layerZero,
                   [] {
                       return dictionaryOf();
                   }}),
    caseName<WrongValue>);

// ---- every number storage through the exact conversion ----

struct Stored {
    const char* name;
    Ref (*make)();
    bool matches; // as the owner's process id (42) or as layer 0
};

void PrintTo(const Stored& c, std::ostream* out) {
    *out << c.name;
}

// Compares unequal to every number, and converting it to an integer is undefined in C++, so it has
// to be ruled out before any cast.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Rows marked true hold exactly 42, as an integer or in floating point; the others must be
// refused. The added 1e-5 survives in a Float32, whose steps near 42 are about 0.0000038, and
// 4294967338.0 is 2^32 + 42 held as a double.
const Stored ownerPids[] = {
    {"SInt8", [] { return integer(kCFNumberSInt8Type, appPid); }, true},
    {"SInt16", [] { return integer(kCFNumberSInt16Type, appPid); }, true},
    {"SInt32", [] { return integer(kCFNumberSInt32Type, appPid); }, true},
    {"SInt64", [] { return integer(kCFNumberSInt64Type, appPid); }, true},
    {"Char", [] { return integer(kCFNumberCharType, appPid); }, true},
    {"Short", [] { return integer(kCFNumberShortType, appPid); }, true},
    {"Int", [] { return integer(kCFNumberIntType, appPid); }, true},
    {"Long", [] { return integer(kCFNumberLongType, appPid); }, true},
    {"LongLong", [] { return integer(kCFNumberLongLongType, appPid); }, true},
    {"CFIndex", [] { return integer(kCFNumberCFIndexType, appPid); }, true},
    {"NSInteger", [] { return integer(kCFNumberNSIntegerType, appPid); }, true},
    {"Float32", [] { return real(kCFNumberFloat32Type, appPid); }, true},
    {"Float64", [] { return real(kCFNumberFloat64Type, appPid); }, true},
    {"Float", [] { return real(kCFNumberFloatType, appPid); }, true},
    {"Double", [] { return real(kCFNumberDoubleType, appPid); }, true},
    {"CGFloat", [] { return real(kCFNumberCGFloatType, appPid); }, true},
    {"Fraction", [] { return real(kCFNumberFloat64Type, appPid + 0.5); }, false},
    {"Float32NearMiss", [] { return real(kCFNumberFloat32Type, appPid + 1e-5); }, false},
    {"NaN", [] { return real(kCFNumberFloat64Type, nan); }, false},
    {"Infinity", [] { return real(kCFNumberFloat64Type, std::numeric_limits<double>::infinity()); },
     false},
    // 2^32 + 42 and 2^63 + 42 agree with 42 in their low bits; a truncating read would match.
    {"BeyondInt32", [] { return integer(kCFNumberSInt64Type, (std::int64_t{1} << 32) + appPid); },
     false},
    {"BeyondInt32AsDouble", [] { return real(kCFNumberFloat64Type, 4294967338.0); }, false},
    {"BeyondInt64Unsigned", [] { return bigUnsigned((std::uint64_t{1} << 63) + appPid); }, false},
};

// -0.0 equals 0 and is accepted. Several refused values would pass a careless conversion: 1e-300
// truncates to 0, 2^40 and 2^63 have 32 zero low bits, and 18446744073709551616.0 is 2^64, one
// past the largest unsigned 64-bit integer.
const Stored layers[] = {
    {"SInt8", [] { return integer(kCFNumberSInt8Type, 0); }, true},
    {"SInt64", [] { return integer(kCFNumberSInt64Type, 0); }, true},
    {"Float32Zero", [] { return real(kCFNumberFloat32Type, 0.0); }, true},
    {"NegativeZero", [] { return real(kCFNumberFloat64Type, -0.0); }, true},
    {"Tiny", [] { return real(kCFNumberFloat64Type, 1e-300); }, false},
    {"LowBitsZero", [] { return integer(kCFNumberSInt64Type, std::int64_t{1} << 40); }, false},
    {"BeyondInt64AsDouble", [] { return real(kCFNumberDoubleType, 18446744073709551616.0); },
     false},
    {"BeyondInt64Unsigned", [] { return bigUnsigned(std::uint64_t{1} << 63); }, false},
    {"NaN", [] { return real(kCFNumberCGFloatType, nan); }, false},
};

class OwnerPidTest : public WindowListTest, public ::testing::WithParamInterface<Stored> {};

TEST_P(OwnerPidTest, MatchesOnlyWhenItHoldsTheProcessIdExactly) {
    // Fallback is a window that does match, so a refused number shows as a definite title; an
    // empty one would mean that the entire list had been lost.
    giveWindowList(arrayOf(window(GetParam().make(), layerZero(), text("By number")),
                           window(appPid, 0, u"Fallback")));
    EXPECT_EQ(run(), lineWithTitle(GetParam().matches ? "By number" : "Fallback"));
}

INSTANTIATE_TEST_SUITE_P(Storage, OwnerPidTest, ::testing::ValuesIn(ownerPids), caseName<Stored>);

class LayerTest : public WindowListTest, public ::testing::WithParamInterface<Stored> {};

TEST_P(LayerTest, CountsAsLayerZeroOnlyWhenItIsZeroExactly) {
    giveWindowList(arrayOf(window(pidNumber(), GetParam().make(), text("By layer")),
                           window(appPid, 0, u"Fallback")));
    EXPECT_EQ(run(), lineWithTitle(GetParam().matches ? "By layer" : "Fallback"));
}

INSTANTIATE_TEST_SUITE_P(Storage, LayerTest, ::testing::ValuesIn(layers), caseName<Stored>);

// ---- the list converts all or nothing ----

struct Spoiler {
    const char* name;
    Ref (*make)();
};

void PrintTo(const Spoiler& c, std::ostream* out) {
    *out << c.name;
}

class AllOrNothingTest : public WindowListTest, public ::testing::WithParamInterface<Spoiler> {};

// The first window would win by itself, yet the title stays empty: a window is chosen only once
// the whole list has converted, and one bad element voids it.
TEST_P(AllOrNothingTest, OneElementThatIsNoRecordLeavesTheTitleEmpty) {
    giveWindowList(labelled("list", arrayOf(window(appPid, 0, u"Would win"), GetParam().make(),
                                            window(appPid, 0, u"Never read"))));
    EXPECT_EQ(run(), lineWithTitle(""));
    // Past the element that spoils the list, nothing more is read.
    EXPECT_THAT(callsTo({"CFArrayGetValueAtIndex"}),
                ElementsAre("CFArrayGetValueAtIndex(list, 0)", "CFArrayGetValueAtIndex(list, 1)"));
}

INSTANTIATE_TEST_SUITE_P(Elements, AllOrNothingTest,
                         ::testing::Values(Spoiler{"Text",
                                                   [] {
                                                       return text("window");
                                                   }},
                                           Spoiler{"Null",
                                                   [] {
                                                       // A null reference has no type to ask for, and
                                                       // CFGetTypeID would crash on it, so null has to be
                                                       // ruled out first.
                                                       return Ref();
                                                   }},
                                           Spoiler{"Array",
                                                   [] {
                                                       return arrayOf();
                                                   }},
                                           Spoiler{"NumberKey",
                                                   [] {
                                                       // The name entry is good; the number used as a key
                                                       // is enough to spoil the record. A wrong kind of
                                                       // value is tolerated, as in WrongValueTest, but a
                                                       // key has to be text.
                                                       return dictionaryOf(
                                                           entry(retained(kCGWindowName),
                                                                 text("x")),
                                                           entry(integer(kCFNumberSInt32Type, 1),
                                                                 text("numbered key")));
                                                   }}),
                         caseName<Spoiler>);

} // namespace
} // namespace focusline
