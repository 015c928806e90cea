// focusline end to end under the window managers people use, each on a private Xvfb, with
// windows the fixture client makes: what each of them publishes differs (stacking lists in
// mapping order or a restack behind, none at all for a single window, states added to
// fullscreen windows), and the line must be the same under all of them.

#include "process.hpp"
#include "x_desktop.hpp"
#include "x_session.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace testsupport;
using namespace focusline_e2e;

// WM_HINTS declining the input focus: a window the manager must not focus when it is mapped
// (i3 focuses every window it maps, which could come after the test's own activation).
const std::string noFocus = "prop=WM_HINTS:WM_HINTS:32:1,0,0,0,0,0,0,0,0";

class UnderManager : public testing::TestWithParam<Manager> {
protected:
    XServer server;
    WindowManager manager{server, GetParam()};
    Environment env = server.env();
};

std::string managerName(const testing::TestParamInfo<Manager>& info) {
    return nameOf(info.param);
}

// xfwm4 publishes no _NET_CLIENT_LIST_STACKING until the stacking order first changes.
class OneWindow : public UnderManager {};

TEST_P(OneWindow, GivesItsTitle) {
    Windows app(
        env, {"window", wmClass("solo", "Solo"), netName("The only window"), "active", "managed"});
    EXPECT_EQ(focusline(env), record("Solo", "The only window"));
}

INSTANTIATE_TEST_SUITE_P(Managers, OneWindow,
                         testing::Values(Manager::openbox, Manager::fluxbox, Manager::icewm,
                                         Manager::i3, Manager::xfwm4),
                         managerName);

// One process, windows Alpha and Beta, Alpha activated after both are mapped: fluxbox and i3
// keep their stacking lists in mapping order (Beta in front), icewm publishes the order from
// before the last raise, and i3 never restacks tiles at all.
class TwoWindows : public UnderManager {};

TEST_P(TwoWindows, TheActivatedOneGivesTheTitle) {
    bool restacks = GetParam() != Manager::i3;
    std::vector<std::string> args{"window", wmClass("pair", "Pair"), netName("Alpha"), "active"};
    if (restacks) {
        args.emplace_back("raised");
    }
    args.insert(args.end(),
                {"window", wmClass("pair", "Pair"), netName("Beta"), noFocus, "managed"});
    Windows app(env, args);
    EXPECT_EQ(focusline(env), record("Pair", "Alpha"));
}

INSTANTIATE_TEST_SUITE_P(Managers, TwoWindows,
                         testing::Values(Manager::openbox, Manager::fluxbox, Manager::icewm,
                                         Manager::i3, Manager::xfwm4),
                         managerName);

// Behind an untitled active window, the titled window the server stacks in front gives the
// title: Alpha, Beta and Main are mapped in turn, Alpha is activated (and raised), then Main.
// The screen shows Main, Alpha, Beta; a stacking list in mapping order says Main, Beta, Alpha.
// (Not under i3, whose tiles do not overlap and are never restacked.)
class ThreeWindows : public UnderManager {};

TEST_P(ThreeWindows, TheServersStackingOrdersThoseBehindTheActiveOne) {
    Windows app(env, {"window", wmClass("trio", "Trio"), netName("Alpha"), "first", "window",
                      wmClass("trio", "Trio"), netName("Beta"), noFocus, "window",
                      wmClass("trio", "Trio"), "active", "raised", "managed"});
    EXPECT_EQ(focusline(env), record("Trio", "Alpha"));
}

INSTANTIATE_TEST_SUITE_P(Managers, ThreeWindows,
                         testing::Values(Manager::openbox, Manager::fluxbox, Manager::icewm,
                                         Manager::xfwm4),
                         managerName);

// fluxbox adds _NET_WM_STATE_ABOVE to a focused fullscreen window; it is still the window the
// user looks at.
class Fullscreen : public UnderManager {};

TEST_P(Fullscreen, AFullscreenWindowGivesTheTitle) {
    Windows app(env, {"window", wmClass("film", "Film"), netName("Full screen"), "active",
                      "fullscreen", "managed"});
    EXPECT_EQ(focusline(env), record("Film", "Full screen"));
    if (GetParam() == Manager::fluxbox) {
        auto state = run({"xprop", "-id", app.id(0), "_NET_WM_STATE"}, env);
        EXPECT_NE(state.out.find("_NET_WM_STATE_ABOVE"), std::string::npos)
            << "the case no longer shows what it is about: " << state.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Managers, Fullscreen,
                         testing::Values(Manager::openbox, Manager::fluxbox, Manager::icewm),
                         managerName);

} // namespace
