#include "focus.hpp"
#include "focused_window_linux.hpp"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace focusline {
namespace {

std::string lineOf(Desktop& desktop) {
    std::string line;
    report(desktop, [&](std::string_view written) { line = written; });
    return line;
}

std::string ownExecutable() {
    char path[4096];
    auto size = ::readlink("/proc/self/exe", path, sizeof path);
    return std::string(path, size > 0 ? static_cast<std::size_t>(size) : 0);
}

// The named window's process gives the path, its title the title, through the same picks as
// every other desktop.
TEST(FocusedWindowDesktop, TheWindowsProcessNamesThePathAndItsTitleTheTitle) {
    FocusedWindow window{true, "org.example.App", "A \"quoted\" title", ::getpid(), false};
    auto desktop = focusedWindowDesktop(window);
    EXPECT_EQ(lineOf(*desktop), "{\"name\":\"org.example.App\",\"path\":\"" + ownExecutable() +
                                    "\",\"title\":\"A \\\"quoted\\\" title\"}");
}

TEST(FocusedWindowDesktop, NoFocusedWindowIsTheEmptyObject) {
    auto desktop = focusedWindowDesktop(FocusedWindow{});
    EXPECT_EQ(lineOf(*desktop), "{}");
}

// Without a pid neither the path nor the title can be told: the scan matches windows by their
// owner, as it does everywhere.
TEST(FocusedWindowDesktop, AnUnknownProcessGivesNeitherPathNorTitle) {
    FocusedWindow window{true, std::nullopt, "Title", std::nullopt, false};
    auto desktop = focusedWindowDesktop(window);
    EXPECT_EQ(lineOf(*desktop), "{\"name\":\"\",\"path\":\"\",\"title\":\"\"}");
}

TEST(FocusedWindowDesktop, AnEmptyTitleIsNoTitle) {
    FocusedWindow window{true, "app", "", 999999999, false};
    auto desktop = focusedWindowDesktop(window);
    EXPECT_EQ(lineOf(*desktop), "{\"name\":\"app\",\"path\":\"\",\"title\":\"\"}");
}

} // namespace
} // namespace focusline
