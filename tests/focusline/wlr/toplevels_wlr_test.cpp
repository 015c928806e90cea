#include "focus.hpp"
#include "toplevels_wlr.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace focusline::wlr {
namespace {

// Packs the values as a state event carries them: four bytes each in the machine's own byte order,
// so two values make eight bytes.
std::string stateBytes(std::vector<std::uint32_t> values) {
    std::string bytes(values.size() * sizeof(std::uint32_t), '\0');
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!values.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

TEST(ToplevelList, ChangesTakeEffectAtDone) {
    ToplevelList list;
    auto handle = list.created();
    list.appId(handle, "org.example.app");
    list.title(handle, "First");
    list.state(handle, stateBytes({activatedState}));
    // A handle that has had no done keeps the list unsettled and is not listed.
    EXPECT_FALSE(list.settled());
    EXPECT_TRUE(list.toplevels().empty());
    list.done(handle);
    EXPECT_TRUE(list.settled());
    // These changes wait for the next done, so the snapshot below must still show the first title
    // and the activation.
    list.title(handle, "Second");
    list.state(handle, stateBytes({}));
    auto before = list.toplevels();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].title, "First");
    EXPECT_TRUE(before[0].activated);
    list.done(handle);
    auto after = list.toplevels();
    EXPECT_EQ(after[0].title, "Second");
    // The app_id was not sent again before the second done: a done applies what changed and keeps
    // the rest.
    EXPECT_EQ(after[0].appId, "org.example.app");
    EXPECT_FALSE(after[0].activated);
}

TEST(ToplevelList, AClosedHandleIsGoneAndTakesNoMoreEvents) {
    ToplevelList list;
    auto gone = list.created();
    auto kept = list.created();
    list.title(gone, "Gone");
    list.done(gone);
    list.title(kept, "Kept");
    list.closed(gone);
    // Events for a closed handle must neither bring it back nor count as the done that `kept`
    // still owes.
    list.title(gone, "Again");
    list.done(gone);
    EXPECT_FALSE(list.settled()); // `kept` has had no done yet
    list.done(kept);
    EXPECT_TRUE(list.settled());
    auto toplevels = list.toplevels();
    ASSERT_EQ(toplevels.size(), 1u);
    EXPECT_EQ(toplevels[0].title, "Kept");
    // No handle 99 was made here; its events must be ignored and leave the one toplevel listed.
    list.title(99, "no such handle");
    list.done(99);
    EXPECT_EQ(list.toplevels().size(), 1u);
}

// A compositor listing toplevels without end: the first toplevelLimit handles are kept, the
// list says it is full at the next, and events for handles past the limit change nothing.
TEST(ToplevelList, KeepsNoMoreThanTheLimitOfHandles) {
    ToplevelList list;
    for (std::size_t i = 0; i < toplevelLimit; ++i) {
        auto handle = list.created();
        ASSERT_EQ(handle, i);
        list.title(handle, "Window " + std::to_string(i));
        if (i % 2 == 0) {
            list.done(handle);
        }
        if (i % 4 == 1) {
            list.closed(handle);
        }
    }
    EXPECT_FALSE(list.full());
    EXPECT_FALSE(list.settled()); // the odd handles still open have had no done
    auto past = list.created();
    EXPECT_TRUE(list.full());
    for (int i = 0; i < 1000; ++i) {
        auto more = list.created();
        list.title(more, "Flood");
        list.state(more, stateBytes({activatedState}));
        list.done(more);
    }
    list.title(past, "Past");
    list.done(past);
    auto toplevels = list.toplevels();
    ASSERT_EQ(toplevels.size(), toplevelLimit / 2);
    for (const auto& toplevel : toplevels) {
        EXPECT_NE(toplevel.title, "Flood");
        EXPECT_NE(toplevel.title, "Past");
        EXPECT_FALSE(toplevel.activated);
    }
    // Settling still follows the kept handles alone.
    for (std::size_t i = 3; i < toplevelLimit; i += 4) {
        list.done(i);
    }
    EXPECT_TRUE(list.settled());
}

struct StateCase {
    const char* label;
    std::string bytes;
    bool activated;
    bool minimized;
};

TEST(ToplevelList, ReadsTheStateArrayValueByValue) {
    // A value takes four bytes, so leftover bytes at the end count for nothing. The last case
    // passes its length, 3, because a plain C string would end at the first zero byte.
    const StateCase cases[] = {
        {"empty", stateBytes({}), false, false},
        {"activated", stateBytes({0, activatedState, 3}), true, false},
        {"minimized", stateBytes({minimizedState}), false, true},
        {"both", stateBytes({minimizedState, activatedState}), true, true},
        {"unknown values", stateBytes({7, 0xFFFFFFFF}), false, false},
        {"a partial value at the end", stateBytes({activatedState}) + "\x01\x00", true, false},
        {"only a partial value", std::string("\x02\x00\x00", 3), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ToplevelList list;
        auto handle = list.created();
        // Both flags are set first, so a false in the table can only come from the second array
        // taking this one's place.
        list.state(handle, stateBytes({activatedState, minimizedState}));
        list.state(handle, c.bytes); // replaces, never adds to, the last state
        list.done(handle);
        EXPECT_EQ(list.toplevels()[0].activated, c.activated);
        EXPECT_EQ(list.toplevels()[0].minimized, c.minimized);
    }
}

// The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that the text ends before
// completing. Each becomes U+FFFD, the bytes EF BF BD, and the valid "a" stays.
TEST(ToplevelList, ReplacesIllFormedUtf8) {
    ToplevelList list;
    auto handle = list.created();
    list.title(handle, "a\xff");
    list.appId(handle, "\xc3");
    list.done(handle);
    EXPECT_EQ(list.toplevels()[0].title, "a\xef\xbf\xbd");
    EXPECT_EQ(list.toplevels()[0].appId, "\xef\xbf\xbd");
}

// std::nullopt is a text that was never given, which the tests below keep apart from an empty one.
Toplevel toplevel(std::optional<std::string> appId, std::optional<std::string> title,
                  bool activated = false, bool minimized = false) {
    return {std::move(appId), std::move(title), activated, minimized};
}

TEST(StandInProcesses, AreSharedExactlyByOneAppId) {
    std::vector<Toplevel> toplevels{toplevel("a", ""),
                                    toplevel("b", ""),
                                    toplevel("a", ""),
                                    toplevel(std::nullopt, ""),
                                    toplevel(std::nullopt, ""),
                                    toplevel("", ""),
                                    toplevel("", "")};
    // Each id is the position, counted from 1, of the first toplevel with that app_id: the second
    // "a" gets 1 again. Toplevels without an app_id share with nobody (4 and 5), while the empty
    // string is an app_id like any other (6 and 6).
    EXPECT_EQ(standInProcesses(toplevels), (std::vector<std::int32_t>{1, 2, 1, 4, 5, 6, 6}));
}

// An empty `title` means that no toplevel may give one.
struct TitleCase {
    const char* label;
    std::vector<Toplevel> toplevels;
    std::string title;
};

// The whole rule as the core applies it to the window list: the activated toplevel's own
// title, else the first other toplevel of its app_id, not minimized, with a title.
TEST(WindowListOf, GivesTheCoreTheActivatedTitleElseOneOfTheSameAppId) {
    const TitleCase cases[] = {
        {"its own title",
         {toplevel("a", "Before"), toplevel("a", "Own", true), toplevel("a", "After")},
         "Own"},
        {"untitled: the first other of its app_id",
         {toplevel("b", "Other app"), toplevel("a", std::nullopt, true), toplevel("a", ""),
          toplevel("a", "Second"), toplevel("a", "Third")},
         "Second"},
        {"minimized ones pass",
         {toplevel("a", "", true), toplevel("a", "Minimized", false, true), toplevel("a", "Shown")},
         "Shown"},
        {"minimized itself, still its own title", {toplevel("a", "Own", true, true)}, "Own"},
        {"no app_id: no other counts",
         {toplevel(std::nullopt, std::nullopt, true), toplevel(std::nullopt, "Other")},
         ""},
        {"nothing titled", {toplevel("a", "", true), toplevel("b", "B")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto front = activatedToplevel(c.toplevels);
        // The index is dereferenced below, so a case without an activated toplevel must stop here.
        ASSERT_TRUE(front);
        auto records = recordsOf(windowListOf(c.toplevels, *front));
        // In the second case the ids are 1, 2, 2, 2, 2 and the front's is 2: "Other app" belongs
        // to process 1, the front and the next "a" have no title to give, and "Second" is the
        // first that does.
        EXPECT_EQ(pickTitle(standInProcesses(c.toplevels)[*front], records), c.title);
    }
}

TEST(WindowListOf, PutsTheActivatedFirstAndLeavesOutMinimizedOthers) {
    std::vector<Toplevel> toplevels{toplevel("a", "A", false, true), toplevel("b", "B"),
                                    toplevel("c", "C", true, true)};
    // Index 2 is C, listed first although it is minimized itself; A is minimized and left out, so
    // B follows.
    auto records = recordsOf(windowListOf(toplevels, 2));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at(std::string(windowNameKey)), Value(std::string("C")));
    EXPECT_EQ(records[1].at(std::string(windowNameKey)), Value(std::string("B")));
    EXPECT_EQ(records[0].at(std::string(layerKey)), Value(std::int64_t{0}));
    // Index 3 is one past the last toplevel and gives an empty list.
    EXPECT_TRUE(windowListOf(toplevels, 3).empty());
}

TEST(ActivatedToplevel, IsTheFirstActivatedOne) {
    // Both b and c are activated; the earlier wins, and its index counts from 0.
    EXPECT_EQ(
        activatedToplevel({toplevel("a", ""), toplevel("b", "", true), toplevel("c", "", true)}),
        1u);
    EXPECT_EQ(activatedToplevel({toplevel("a", "")}), std::nullopt);
    EXPECT_EQ(activatedToplevel({}), std::nullopt);
}

} // namespace
} // namespace focusline::wlr
