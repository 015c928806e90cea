// focusline end to end on a GNOME Shell that cannot answer it: the extension not enabled (its
// name has no owner: no answer at once, and the X server is asked), and the shell killed
// during a run. Each case has a shell of its own.

#include "bus_desktop_runs.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace focusline_bus {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::GnomeSession;

// The title of the window XWayland's root names as active, as xprop tells it; empty for none.
std::string activeXTitle(const GnomeSession& shell) {
    auto root = testsupport::run(shell.clientCommand({"xprop", "-root", "_NET_ACTIVE_WINDOW"}),
                                 shell.clientEnv(), 10s);
    auto at = root.out.find("# 0x");
    if (at == std::string::npos) {
        return {};
    }
    auto window = root.out.substr(at + 2, root.out.find_first_of(",\n", at) - at - 2);
    auto name =
        testsupport::run(shell.clientCommand({"xprop", "-id", window, "-notype", "_NET_WM_NAME"}),
                         shell.clientEnv(), 10s);
    auto open = name.out.find('"');
    auto close = name.out.rfind('"');
    return open == std::string::npos || close == open ? std::string{}
                                                      : name.out.substr(open + 1, close - open - 1);
}

TEST(GnomeFault, WithoutTheExtensionXWaylandAnswersAndNativeWindowsAreNotSeen) {
    GnomeSession shell(FOCUSLINE_EXTENSION_DIR, FOCUSLINE_TEST_HELPER_DIR, false);
    XWindow x(shell, "xfixture", "XFixture", "Through X");
    Program foot(shell,
                 {"foot", "-T", "Native", "--app-id=org.example.native", "--", "sleep", "600"});
    // mutter tells XWayland of the focus in its own time, and now and then not at all for the
    // first X window to take it until the focus moves again: so it is moved until XWayland's
    // root names the window, and only then is focusline asked.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return shell.activate("Native") && shell.activate("Through X") &&
                   activeXTitle(shell) == "Through X";
        },
        30s));
    EXPECT_EQ(focusline(shell, {}, 10s), record("XFixture", x.path(), "Through X"));
    ASSERT_TRUE(shell.activate("Native"));
    EXPECT_TRUE(settlesTo(shell, ordered_json::object()));
}

TEST(GnomeFault, TheShellKilledDuringARun) {
    GnomeSession shell(FOCUSLINE_EXTENSION_DIR, FOCUSLINE_TEST_HELPER_DIR);
    Program foot(shell,
                 {"foot", "-T", "Killed", "--app-id=org.example.killed", "--", "sleep", "600"});
    ASSERT_TRUE(shell.activate("Killed"));
    std::thread killer([&] {
        std::this_thread::sleep_for(2ms);
        shell.compositor().signal(SIGKILL);
    });
    auto during = focusline(shell, {}, 10s);
    killer.join();
    EXPECT_TRUE(during == ordered_json::object() || during["name"] == "org.example.killed")
        << during;
    EXPECT_EQ(focusline(shell, {}, 10s), ordered_json::object());
}

} // namespace
} // namespace focusline_bus
