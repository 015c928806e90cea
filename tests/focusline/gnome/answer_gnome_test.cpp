#include "answer_gnome.hpp"

#include <gtest/gtest.h>
#include <string>

namespace focusline::gnome {
namespace {

using dbus::Field;
using dbus::Fields;
using dbus::OtherField;

Fields reply(bool present, std::string title, std::string name, std::int64_t pid, bool x11) {
    return {present, title, name, pid, x11};
}

TEST(GnomeReply, TheFocusedWindowsTitleNameAndProcess) {
    auto window = windowOf(reply(true, "Files", "org.gnome.Nautilus", 321, false));
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, (FocusedWindow{true, "org.gnome.Nautilus", "Files", 321, false}));
}

TEST(GnomeReply, NoFocusedWindow) {
    auto window = windowOf(reply(false, "ignored", "ignored", 5, true));
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, FocusedWindow{});
}

TEST(GnomeReply, UnknownPidsAndEmptyNamesAreLeftOut) {
    for (std::int64_t pid : {0LL, -1LL, 4294967296LL}) {
        auto window = windowOf(reply(true, "T", "", pid, true));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->pid, std::nullopt) << pid;
        EXPECT_EQ(window->name, std::nullopt);
        EXPECT_TRUE(window->x11);
    }
}

TEST(GnomeReply, IllFormedTextIsReplaced) {
    auto window = windowOf(reply(true, "\xed\xa0\x80", "a\x80", 1, false));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(window->name, "a\xef\xbf\xbd");
}

TEST(GnomeReply, RepliesOfAnotherFormAreRefused) {
    auto good = reply(true, "T", "n", 1, false);
    const Field stranger = OtherField{};
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto wrong = good;
        wrong[i] = stranger;
        EXPECT_FALSE(windowOf(wrong)) << i;
    }
    auto longer = good;
    longer.emplace_back(true);
    EXPECT_FALSE(windowOf(longer));
    good.pop_back();
    EXPECT_FALSE(windowOf(good));
    EXPECT_FALSE(
        windowOf({std::string("b"), std::string("T"), std::string("n"), std::int64_t{1}, false}));
    EXPECT_FALSE(windowOf({}));
}

} // namespace
} // namespace focusline::gnome
