// focusline end to end on a headless sway, each case through both Wayland backends: sway's
// IPC and the foreign-toplevel protocol. The two differ where the protocol knows less: it
// names no process (so no path, and windows go together by app_id) and says nothing about
// workspaces (so a window elsewhere counts unless it is minimized).

#include "wayland_desktop.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace focusline_wayland;
using nlohmann::ordered_json;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

class OnSway : public testing::TestWithParam<Backend> {
protected:
    Backend backend = GetParam();
    SwaySession session;

    ordered_json run() { return focusline(session, backend); }
    ordered_json record(const std::string& name, const std::filesystem::path& program,
                        const std::string& title) {
        return focusline_wayland::record(backend, name, program, title);
    }
};

std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::swayIpc ? "SwayIpc" : "ForeignToplevel";
}

TEST_P(OnSway, NoWindowAtAllGivesTheEmptyObject) {
    EXPECT_EQ(run(), ordered_json::object());
}

TEST_P(OnSway, TheFocusedNativeWindowGivesItsAppIdAndTitle) {
    WaylandClient other(session, {{"org.example.other", "Behind"}});
    WaylandClient app(session, {{"org.example.app", "The app's window"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 2));
    EXPECT_EQ(run(), record("org.example.app", app.path(), "The app's window"));
}

TEST_P(OnSway, TheFocusedXWaylandWindowGivesItsClassAndTitle) {
    WaylandClient native(session, {{"org.example.native", "Native"}});
    XClient x(session, {"window", wmClass("xapp", "XApp"), netName("An X window")});
    ASSERT_TRUE(awaitFocus(session, "XApp", 2));
    EXPECT_EQ(run(), record("XApp", x.path(), "An X window"));
}

// sway focuses the window mapped last: the untitled one. Its process's other window gives the
// title; so does a titled window given an empty title, which is as good as none.
TEST_P(OnSway, AnUntitledFocusedWindowTakesTheTitleOfAnotherOfItsProcess) {
    WaylandClient app(session, {{"org.example.app", "Titled"},
                                {"org.example.app", ""},
                                {"org.example.app", std::nullopt}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 3));
    EXPECT_EQ(run(), record("org.example.app", app.path(), "Titled"));
}

// Another process with the same app_id: through IPC it is another application; the
// protocol cannot tell it apart.
TEST_P(OnSway, AWindowOfAnotherProcessWithTheSameAppIdGivesATitleOnlyWithoutProcesses) {
    WaylandClient first(session, {{"org.example.app", "First process"}});
    WaylandClient second(session, {{"org.example.app", std::nullopt}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 2));
    EXPECT_EQ(run(), record("org.example.app", second.path(),
                            backend == Backend::swayIpc ? "" : "First process"));
}

// A window of the focused one's process that is off screen: sway says so, the protocol only
// knows whether a window is minimized, which neither of these is.
TEST_P(OnSway, AWindowOnAnotherWorkspaceOrInTheScratchpadTitlesOnlyWithoutIpc) {
    for (const char* move : {"move container to workspace 2", "move scratchpad"}) {
        SCOPED_TRACE(move);
        WaylandClient app(session,
                          {{"org.example.app", "Off screen"}, {"org.example.app", std::nullopt}});
        ASSERT_TRUE(awaitFocus(session, "org.example.app", 2));
        session.swaymsg({std::string("[title=\"^Off screen$\"] ") + move});
        ASSERT_TRUE(awaitViews(session, [](const auto& views) {
            return views.size() == 2 &&
                   (views[0].value("visible", true) ^ views[1].value("visible", true));
        }));
        ASSERT_TRUE(awaitFocus(session, "org.example.app", 2));
        EXPECT_EQ(run(), record("org.example.app", app.path(),
                                backend == Backend::swayIpc ? "" : "Off screen"));
    }
}

TEST_P(OnSway, FocusMovedBySwaymsgMovesTheApplication) {
    WaylandClient one(session, {{"org.example.one", "One"}});
    WaylandClient two(session, {{"org.example.two", "Two"}});
    XClient x(session, {"window", wmClass("xapp", "XApp"), netName("Ex")});
    ASSERT_TRUE(awaitFocus(session, "XApp", 3));
    session.swaymsg({"[app_id=\"^org.example.one$\"] focus"});
    ASSERT_TRUE(awaitFocus(session, "org.example.one", 3));
    EXPECT_EQ(run(), record("org.example.one", one.path(), "One"));
    session.swaymsg({"[app_id=\"^org.example.two$\"] focus"});
    ASSERT_TRUE(awaitFocus(session, "org.example.two", 3));
    EXPECT_EQ(run(), record("org.example.two", two.path(), "Two"));
    session.swaymsg({"[class=\"^XApp$\"] focus"});
    ASSERT_TRUE(awaitFocus(session, "XApp", 3));
    EXPECT_EQ(run(), record("XApp", x.path(), "Ex"));
}

// Closing the focused window hands the focus to the window behind it; closing the last one
// leaves no application.
TEST_P(OnSway, TheFocusedWindowClosedHandsOverToTheNextOrToNone) {
    WaylandClient behind(session, {{"org.example.behind", "Behind"}});
    WaylandClient front(session, {{"org.example.front", "Front"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.front", 2));
    front.close(0);
    ASSERT_TRUE(awaitFocus(session, "org.example.behind", 1));
    EXPECT_EQ(run(), record("org.example.behind", behind.path(), "Behind"));
    behind.close(0);
    ASSERT_TRUE(awaitViews(session, [](const auto& views) { return views.empty(); }));
    EXPECT_EQ(run(), ordered_json::object());
}

// An empty workspace shown and focused: sway focuses the workspace itself, no view, and no
// toplevel stays activated. Back on the window's workspace, the window is in front again.
TEST_P(OnSway, AnEmptyWorkspaceInFrontMeansNoApplication) {
    WaylandClient app(session, {{"org.example.app", "On workspace 1"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 1));
    session.swaymsg({"workspace 2"});
    ASSERT_TRUE(awaitViews(session, [](const auto& views) {
        return views.size() == 1 && !views[0].value("focused", true);
    }));
    EXPECT_EQ(run(), ordered_json::object());
    session.swaymsg({"workspace 1"});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 1));
    EXPECT_EQ(run(), record("org.example.app", app.path(), "On workspace 1"));
}

// "focus parent" puts sway's focus on a container; the view last focused inside it stays
// activated, and is what both backends name.
TEST_P(OnSway, AFocusedContainerGivesTheViewLastFocusedInIt) {
    WaylandClient one(session, {{"org.example.one", "One"}});
    WaylandClient two(session, {{"org.example.two", "Two"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.two", 2));
    session.swaymsg({"splitv"});
    WaylandClient three(session, {{"org.example.three", "Three"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.three", 3));
    session.swaymsg({"focus parent"});
    ASSERT_TRUE(awaitViews(session, [](const auto& views) {
        return views.size() == 3 && std::none_of(views.begin(), views.end(), [](const auto& v) {
                   return v.value("focused", false);
               });
    }));
    EXPECT_EQ(run(), record("org.example.three", three.path(), "Three"));
}

// A fullscreen view is on the normal layer like any other.
TEST_P(OnSway, AFullscreenWindowGivesItsTitle) {
    WaylandClient other(session, {{"org.example.other", "Other"}});
    WaylandClient app(session, {{"org.example.app", "Fullscreen"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 2));
    session.swaymsg({"fullscreen enable"});
    ASSERT_TRUE(awaitViews(session, [](const auto& views) {
        return views.size() == 2 && (views[0].value("fullscreen_mode", 0) == 1 ||
                                     views[1].value("fullscreen_mode", 0) == 1);
    }));
    EXPECT_EQ(run(), record("org.example.app", app.path(), "Fullscreen"));
}

struct TitleCase {
    const char* label;
    std::string set;     // the bytes the client gives as its title
    std::string written; // the title in focusline's line
};

// One window whose title the client changes between runs, through texts that test the
// conversion and the limit on the way out.
TEST_P(OnSway, ATitleChangedByItsClientIsReadAsItNowIs) {
    const std::string cluster = "e\xcc\x81"; // e and a combining acute: one character
    const TitleCase cases[] = {
        {"plain", "Plain title", "Plain title"},
        {"long", repeated("long ", 600), repeated("long ", 100)},
        {"ill-formed UTF-8", "bad \xff\xc3 bytes", "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
        {"600 characters", repeated(cluster, 600), repeated(cluster, 500)},
        {"empty", "", ""},
    };
    WaylandClient app(session, {{"org.example.app", "First"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.app", 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        app.setTitle(0, c.set);
        EXPECT_EQ(run(), record("org.example.app", app.path(), c.written));
    }
}

// Without sway's IPC or the foreign-toplevel protocol, XWayland's X server is what is left: it
// knows the X windows, and names an active window only while one of them has the focus.
TEST(OnSwayThroughX11, OnlyXWaylandWindowsAreSeen) {
    SwaySession session;
    XClient x(session, {"window", wmClass("xapp", "XApp"), netName("An X window")});
    ASSERT_TRUE(awaitFocus(session, "XApp", 1));
    EXPECT_EQ(focuslineThroughXWayland(session),
              (ordered_json{{"name", "XApp"},
                            {"path", std::filesystem::canonical(x.path()).string()},
                            {"title", "An X window"}}));
    WaylandClient native(session, {{"org.example.native", "Native"}});
    ASSERT_TRUE(awaitFocus(session, "org.example.native", 2));
    EXPECT_EQ(focuslineThroughXWayland(session), ordered_json::object());
}

INSTANTIATE_TEST_SUITE_P(Backends, OnSway,
                         testing::Values(Backend::swayIpc, Backend::foreignToplevel), backendName);

} // namespace
