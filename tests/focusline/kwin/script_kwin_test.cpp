#include "script_kwin.hpp"

#include <gtest/gtest.h>
#include <string>

namespace focusline::kwin {
namespace {

using dbus::Field;
using dbus::Fields;

constexpr const char* tag = "focusline-12-34";

Fields answer(std::string present, std::string caption, std::string resourceClass,
              std::string desktopFile, std::string pid, std::string x11) {
    return {std::string(tag), present, caption, resourceClass, desktopFile, pid, x11};
}

TEST(KWinAnswer, ANativeWindowIsNamedByItsResourceClass) {
    auto window = windowOf(answer("1", "Terminal", "org.example.term", "term", "4242", "0"), tag);
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, (FocusedWindow{true, "org.example.term", "Terminal", 4242, false}));
}

TEST(KWinAnswer, WithoutAResourceClassTheDesktopFileNameNamesIt) {
    auto window = windowOf(answer("1", "T", "", "org.example.viewer", "7", "0"), tag);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->name, "org.example.viewer");
    auto unnamed = windowOf(answer("1", "T", "", "", "7", "0"), tag);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->name, std::nullopt);
}

TEST(KWinAnswer, AnXWaylandWindowIsMarked) {
    auto window = windowOf(answer("1", "xterm", "xterm", "", "99", "1"), tag);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->x11);
}

TEST(KWinAnswer, NoActiveWindowIsAnAnswerWithoutAWindow) {
    auto window = windowOf(answer("0", "", "", "", "", "0"), tag);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->present);
}

TEST(KWinAnswer, PidsThatAreNotPositive32BitDecimalsAreUnknown) {
    for (const char* pid : {"", "0", "-5", "12x", " 12", "2147483648", "1e3", "+7", "0x10"}) {
        auto window = windowOf(answer("1", "T", "c", "", pid, "0"), tag);
        ASSERT_TRUE(window) << pid;
        EXPECT_EQ(window->pid, std::nullopt) << pid;
    }
    EXPECT_EQ(windowOf(answer("1", "T", "c", "", "2147483647", "0"), tag)->pid, 2147483647);
}

TEST(KWinAnswer, IllFormedTextIsReplaced) {
    auto window = windowOf(answer("1", "bad \xff title", "cl\xc3", "", "1", "0"), tag);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title, "bad \xef\xbf\xbd title");
    EXPECT_EQ(window->name, "cl\xef\xbf\xbd");
}

// Anything but the script's own seven texts, with flags of 0 or 1, is no answer.
TEST(KWinAnswer, AnswersOfAnotherFormOrAnotherScriptAreRefused) {
    auto good = answer("1", "T", "c", "d", "1", "0");
    EXPECT_FALSE(windowOf(good, "focusline-other"));
    for (std::size_t i = 0; i < good.size(); ++i) {
        auto wrongType = good;
        wrongType[i] = Field(std::int64_t{1});
        EXPECT_FALSE(windowOf(wrongType, tag)) << i;
        auto shorter = good;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_FALSE(windowOf(shorter, tag)) << i;
    }
    auto longer = good;
    longer.emplace_back(std::string("more"));
    EXPECT_FALSE(windowOf(longer, tag));
    EXPECT_FALSE(windowOf(answer("yes", "T", "c", "d", "1", "0"), tag));
    EXPECT_FALSE(windowOf(answer("1", "T", "c", "d", "1", "true"), tag));
    EXPECT_FALSE(windowOf({}, tag));
}

// The script names this connection and its own name as JavaScript string literals, asks for
// the active window under both of its names, and unloads itself whatever happens.
TEST(KWinScript, NamesItsCallerAndItselfAndUnloadsItself) {
    auto text = scriptText(":1.42", "focusline-1-\"2\"");
    EXPECT_NE(text.find("callDBus(\":1.42\", \"/org/desktop_probes/Focusline\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"focusline-1-\\\"2\\\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("workspace.activeWindow"), std::string::npos);
    EXPECT_NE(text.find("workspace.activeClient"), std::string::npos);
    auto finally = text.find("finally");
    ASSERT_NE(finally, std::string::npos);
    EXPECT_NE(text.find("\"unloadScript\", \"focusline-1-\\\"2\\\"\")", finally),
              std::string::npos);
}

} // namespace
} // namespace focusline::kwin
