// focusline end to end on a headless KWin with XWayland, asked through its script: native
// windows (weston-terminal, and the project's Wayland fixture, whose title the tests set) and
// XWayland ones (the X fixture). One KWin serves every case here.

#include "bus_desktop_runs.hpp"

#include <gtest/gtest.h>

namespace focusline_bus {
namespace {

using nlohmann::ordered_json;
using testsupport::KWinSession;

class KWinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kwin = new KWinSession(); }
    static void TearDownTestSuite() {
        delete kwin;
        kwin = nullptr;
    }
    static KWinSession* kwin;
};

KWinSession* KWinTest::kwin = nullptr;

TEST_F(KWinTest, NoWindowIsTheEmptyObject) {
    EXPECT_EQ(focusline(*kwin), ordered_json::object());
}

TEST_F(KWinTest, ANativeWindowIsNamedByItsAppId) {
    Program terminal(*kwin, {"weston-terminal", "--shell=/bin/cat"});
    ordered_json line;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            kwin->activate("Wayland Terminal");
            line = focusline(*kwin);
            return !line.empty();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(line, record("org.freedesktop.weston.wayland-terminal", "/usr/bin/weston-terminal",
                           "Wayland Terminal"));
}

// KWin tells an X11 window's class in lower case; the line is the X server's, as on X11.
TEST_F(KWinTest, AnXWaylandWindowGivesItsX11Line) {
    XWindow x(*kwin, "xfixture", "XFixture", "An X title");
    kwin->activate("An X title");
    EXPECT_TRUE(settlesTo(*kwin, record("XFixture", x.path(), "An X title")));
}

TEST_F(KWinTest, TheFocusFollowsFromNativeToXWaylandAndBack) {
    XWindow x(*kwin, "xfixture", "XFixture", "Behind");
    NativeWindow native(*kwin, "org.example.front", "In front");
    kwin->activate("In front");
    EXPECT_TRUE(settlesTo(*kwin, record("org.example.front", native.path(), "In front")));
    kwin->activate("Behind");
    EXPECT_TRUE(settlesTo(*kwin, record("XFixture", x.path(), "Behind")));
    kwin->activate("In front");
    EXPECT_TRUE(settlesTo(*kwin, record("org.example.front", native.path(), "In front")));
}

TEST_F(KWinTest, ATitleChangeAndA600CharacterTitle) {
    NativeWindow native(*kwin, "org.example.titles", "Before");
    kwin->activate("Before");
    EXPECT_TRUE(settlesTo(*kwin, record("org.example.titles", native.path(), "Before")));
    // (KWin itself turns a caption's tabs and line feeds into spaces.)
    native.setTitle("After \"quoted\" \\ \xc3\xa9");
    EXPECT_TRUE(settlesTo(
        *kwin, record("org.example.titles", native.path(), "After \"quoted\" \\ \xc3\xa9")));
    native.setTitle(accentedTitle(600));
    EXPECT_TRUE(settlesTo(*kwin, record("org.example.titles", native.path(), accentedTitle(500))));
}

// Every run unloads its script: none stays loaded, however many runs there were.
TEST_F(KWinTest, RunsLeaveNoScriptLoaded) {
    NativeWindow native(*kwin, "org.example.count", "Counted");
    kwin->activate("Counted");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(focusline(*kwin)["name"], "org.example.count");
    }
    EXPECT_EQ(kwin->loadedScripts(), 0u);
}

} // namespace
} // namespace focusline_bus
