/*
 * Checks the decisions made about a window once its properties have been read: its layer, whether
 * it is on screen, its title, its record in the window list and whose application it is. Most
 * tests start from a plain visible window and change one fact at a time, so a different result can
 * be put down to that fact. The facts are filled in directly and process lookups are replaced by a
 * lambda, so neither an X server nor live processes are needed.
 */
#include "window_facts_x11.hpp"

#include <gtest/gtest.h>

namespace focusline {
namespace {

// Everything not set here stays at its default: no owner, no title, no desktop and no special
// state. Tests rely on such a window being on screen and on layer 0.
XWindowFacts shown(std::optional<WindowKind> kind = std::nullopt) {
    XWindowFacts facts;
    facts.viewable = true;
    facts.kind = kind;
    return facts;
}

struct LayerCase {
    const char* label;
    std::optional<WindowKind> kind;
    bool above;
    bool below;
    std::int64_t layer;
};

void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.label;
}

class Layer : public testing::TestWithParam<LayerCase> {};

// A kind and the two keep states are combined to show which of them decides the layer.
TEST_P(Layer, NormalAndDialogWindowsAloneAreOnLayerZero) {
    const auto& c = GetParam();
    auto facts = shown(c.kind);
    facts.keptAbove = c.above;
    facts.keptBelow = c.below;
    EXPECT_EQ(layerOf(facts), c.layer) << c.label;
}

// The states move a normal or untyped window to 3 or -1, but a dock that is kept below stays at
// 20, because its kind comes first. Toolbars, menus, utility and splash windows share layer 3 with
// windows kept above.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Layer,
    testing::Values(LayerCase{"no type", std::nullopt, false, false, 0},
                    LayerCase{"normal", WindowKind::normal, false, false, 0},
                    LayerCase{"dialog", WindowKind::dialog, false, false, 0},
                    LayerCase{"kept above", WindowKind::normal, true, false, 3},
                    LayerCase{"kept below", std::nullopt, false, true, -1},
                    LayerCase{"dock", WindowKind::dock, false, false, 20},
                    LayerCase{"dock kept below", WindowKind::dock, false, true, 20},
                    LayerCase{"toolbar", WindowKind::toolbar, false, false, 3},
                    LayerCase{"menu", WindowKind::menu, false, false, 3},
                    LayerCase{"utility", WindowKind::utility, false, false, 3},
                    LayerCase{"splash", WindowKind::splash, false, false, 3},
                    LayerCase{"dropdown", WindowKind::dropdownMenu, false, false, 101},
                    LayerCase{"popup", WindowKind::popupMenu, false, false, 101},
                    LayerCase{"combo", WindowKind::combo, false, false, 101},
                    LayerCase{"tooltip", WindowKind::tooltip, false, false, 200},
                    LayerCase{"notification", WindowKind::notification, false, false, 25},
                    LayerCase{"drag and drop", WindowKind::dragAndDrop, false, false, 500}));

TEST(OnScreen, NeedsViewableNotHiddenAndNoDesktopWindow) {
    // The unchanged window passes, which shows that each refusal below comes from the single fact
    // altered.
    EXPECT_TRUE(onScreen(shown(), 0));
    auto unmapped = shown();
    unmapped.viewable = false;
    EXPECT_FALSE(onScreen(unmapped, 0));
    auto hidden = shown();
    hidden.hidden = true;
    EXPECT_FALSE(onScreen(hidden, 0));
    EXPECT_FALSE(onScreen(shown(WindowKind::desktop), 0));
}

TEST(OnScreen, CountsTheCurrentDesktopAndAllDesktops) {
    // Either side may be unknown, and then the window counts as on screen: a desktop rules a
    // window out only when both numbers are known, differ, and its own is not `allDesktops`.
    auto on = [](std::optional<std::uint32_t> own, std::optional<std::uint32_t> current) {
        auto facts = shown();
        facts.desktop = own;
        return onScreen(facts, current);
    };
    EXPECT_TRUE(on(2, 2));
    EXPECT_FALSE(on(1, 2));
    EXPECT_TRUE(on(allDesktops, 2));
    EXPECT_TRUE(on(std::nullopt, 2));
    EXPECT_TRUE(on(1, std::nullopt));
}

TEST(TitleOf, PrefersNetWmNameAndRepairsItsBytes) {
    XWindowFacts facts;
    EXPECT_EQ(titleOf(facts), std::nullopt);
    facts.wmName = "caf\xc3\xa9";
    EXPECT_EQ(titleOf(facts), "caf\xc3\xa9");
    // `wmName` stays set from here on, so both remaining checks also show that it is not used
    // while `netWmName` is present.
    facts.netWmName = "bad \xff end";
    EXPECT_EQ(titleOf(facts), "bad \xef\xbf\xbd end");
    // Present but empty still wins: the window says its title is empty.
    facts.netWmName = "";
    EXPECT_EQ(titleOf(facts), "");
}

TEST(WindowListOf, ListsOnScreenWindowsFrontToBackWithTheirKeys) {
    auto bottom = shown();
    bottom.pid = 10;
    bottom.netWmName = "bottom";
    auto hidden = shown();
    hidden.hidden = true;
    hidden.wmName = "hidden";
    auto dock = shown(WindowKind::dock);
    dock.pid = 10;
    auto top = shown();
    top.netWmName = "top";

    // The input is already front to back and that order is kept. The hidden window drops out
    // without leaving a gap, so four windows give three entries.
    auto list = windowListOf({top, dock, hidden, bottom}, 0);
    // The size and the presence of each entry are asserted, not just expected, because the lines
    // below index and dereference them.
    ASSERT_EQ(list.size(), 3u);
    for (const auto& element : list) {
        ASSERT_TRUE(element.has_value());
    }
    const auto& front = *list[0];
    EXPECT_EQ(front.count(ownerPidKey), 0u); // process unknown
    EXPECT_EQ(front.at(std::string(layerKey)), Value(std::int64_t{0}));
    EXPECT_EQ(front.at(std::string(windowNameKey)), Value(std::string("top")));
    EXPECT_EQ(list[1]->at(std::string(layerKey)), Value(std::int64_t{20}));
    // A missing title leaves its key out of the record; it is not stored as an empty string.
    EXPECT_EQ(list[1]->count(windowNameKey), 0u); // untitled
    EXPECT_EQ(list[2]->at(std::string(ownerPidKey)), Value(std::int64_t{10}));
    EXPECT_EQ(list[2]->at(std::string(windowNameKey)), Value(std::string("bottom")));
}

} // namespace
} // namespace focusline

namespace focusline {
namespace {

// An unknown owner is let through since the window could still belong to the application. The pid
// is compared in its full width: 100 + 2^32 would become 100 if it were cut to 32 bits.
TEST(MayHoldTitle, OnlyWindowsOfTheApplicationOrOfAnUnknownOwner) {
    EXPECT_TRUE(mayHoldTitle(100, 100));
    EXPECT_FALSE(mayHoldTitle(200, 100));
    EXPECT_TRUE(mayHoldTitle(std::nullopt, 100));
    // A pid beyond 32 bits is no process's id, even if its low bits match.
    EXPECT_FALSE(mayHoldTitle(std::int64_t{100} + (std::int64_t{1} << 32), 100));
    // An application whose process is unknown owns no window.
    EXPECT_FALSE(mayHoldTitle(std::nullopt, unknownProcess));
    EXPECT_FALSE(mayHoldTitle(100, unknownProcess));
}

TEST(OwnedByServer, WhenTheClientBitsAreClear) {
    constexpr std::uint32_t clientBits = 0xFFE00000;
    EXPECT_TRUE(ownedByServer(0x50d, clientBits));
    // With the low 21 bits free, 0x1FFFFF is the highest id that has no client bit set, and
    // 0x200000 is the first that has one.
    EXPECT_TRUE(ownedByServer(0x1FFFFF, clientBits));
    EXPECT_FALSE(ownedByServer(0x200000, clientBits));
    EXPECT_FALSE(ownedByServer(0x400001, clientBits));
}

TEST(RecordOf, AWindowKnownByItsOwnerAloneIsListedWithTheOwnerAlone) {
    auto record = recordOf(ownerOnly(200), 0);
    ASSERT_TRUE(record.has_value());
    // No layer is recorded, as it was never read, whereas records of described windows do carry
    // one.
    EXPECT_EQ(*record, (WindowRecord{{std::string(ownerPidKey), std::int64_t{200}}}));
    auto unknown = recordOf(ownerOnly(std::nullopt), 0);
    ASSERT_TRUE(unknown.has_value());
    // Even with no owner the record is there, only empty. That keeps the window in the list,
    // unlike one that is off screen, which gets nullopt.
    EXPECT_TRUE(unknown->empty());
}

TEST(TitleMatters, OnlyForWindowsThatPassEveryOtherTestOfTheScan) {
    auto mine = shown();
    mine.pid = 100;
    EXPECT_TRUE(titleMatters(mine, 0, 100));
    EXPECT_FALSE(titleMatters(mine, 0, 200));
    auto unknownOwner = shown();
    // Stricter than mayHoldTitle, which accepts an unknown owner: here the pid must be known and
    // match.
    EXPECT_FALSE(titleMatters(unknownOwner, 0, 100));
    auto dock = shown(WindowKind::dock);
    dock.pid = 100;
    // A dock is on layer 20, and the owner matches, so it is the layer that rules it out.
    EXPECT_FALSE(titleMatters(dock, 0, 100));
    auto elsewhere = mine;
    elsewhere.desktop = 3;
    EXPECT_FALSE(titleMatters(elsewhere, 0, 100));
    auto unmapped = mine;
    unmapped.viewable = false;
    EXPECT_FALSE(titleMatters(unmapped, 0, 100));
    // A window known by its owner alone was never described: there is no title to read.
    EXPECT_FALSE(titleMatters(ownerOnly(100), 0, 100));
}

TEST(RecordOf, OffScreenWindowsHaveNoRecord) {
    auto hidden = shown();
    hidden.hidden = true;
    EXPECT_EQ(recordOf(hidden, 0), std::nullopt);
}

} // namespace
} // namespace focusline

namespace focusline {
namespace {

TEST(Layer, AFullscreenWindowIsOnLayerZeroWhateverOtherStatesItHas) {
    auto facts = shown();
    facts.fullscreen = true;
    EXPECT_EQ(layerOf(facts), 0);
    // fluxbox keeps a focused fullscreen window above.
    facts.keptAbove = true;
    EXPECT_EQ(layerOf(facts), 0);
    // Cleared so that the next check meets kept below alone, which without fullscreen would give
    // -1.
    facts.keptAbove = false;
    facts.keptBelow = true;
    EXPECT_EQ(layerOf(facts), 0);
    // A state does not change what a window is: a fullscreen dock is still a dock.
    auto dock = shown(WindowKind::dock);
    dock.fullscreen = true;
    EXPECT_EQ(layerOf(dock), 20);
}

// `owner` and `named` are two possible sources for the process id, each of which may be unknown;
// `path` is nullopt when neither leads to an executable.
struct PathCase {
    const char* label;
    std::optional<std::int32_t> owner;
    std::optional<std::int32_t> named;
    std::optional<std::string> path;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.label;
}

class ApplicationPath : public testing::TestWithParam<PathCase> {};

// Processes 10 and 20 live; 30 is gone.
TEST_P(ApplicationPath, IsTheOwnersElseTheNamedProcesssWhenTheOwnerIsGone) {
    std::vector<std::int32_t> asked;
    auto executableOf = [&](std::int32_t pid) -> std::optional<std::string> {
        // Each lookup is recorded so that their number can be checked: at most one for the owner
        // and one for the named process.
        asked.push_back(pid);
        if (pid == 10 || pid == 20) {
            return "/bin/p" + std::to_string(pid);
        }
        return std::nullopt;
    };
    EXPECT_EQ(applicationPath(GetParam().owner, GetParam().named, executableOf), GetParam().path);
    EXPECT_LE(asked.size(), 2u);
}

// The named process is used both when the owner's lookup fails and when no owner is known. With
// owner 10 alive, 20 is ignored; with 30 gone, 20 gives "/bin/p20".
INSTANTIATE_TEST_SUITE_P(
    Processes, ApplicationPath,
    testing::Values(PathCase{"owner lives", 10, 20, "/bin/p10"},
                    PathCase{"owner lives, nothing named", 10, std::nullopt, "/bin/p10"},
                    PathCase{"owner gone, named lives", 30, 20, "/bin/p20"},
                    PathCase{"owner gone, nothing named", 30, std::nullopt, std::nullopt},
                    PathCase{"owner gone and named", 30, 30, std::nullopt},
                    PathCase{"both gone", 30, 31, std::nullopt},
                    PathCase{"no owner known", std::nullopt, 20, "/bin/p20"},
                    PathCase{"nothing known", std::nullopt, std::nullopt, std::nullopt}));

} // namespace
} // namespace focusline
