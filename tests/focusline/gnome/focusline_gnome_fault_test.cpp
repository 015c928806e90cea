// focusline end to end on a GNOME Shell that cannot answer it: the extension not enabled (its
// name has no owner: no answer at once, and the X server is asked), and the shell killed
// during a run. Each case has a shell of its own.

#include "bus_desktop_runs.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace focusline_bus {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::GnomeSession;

TEST(GnomeFault, WithoutTheExtensionXWaylandAnswersAndNativeWindowsAreNotSeen) {
    GnomeSession shell(FOCUSLINE_EXTENSION_DIR, FOCUSLINE_TEST_HELPER_DIR, false);
    XWindow x(shell, "xfixture", "XFixture", "Through X");
    Program foot(shell,
                 {"foot", "-T", "Native", "--app-id=org.example.native", "--", "sleep", "600"});
    // foot's window takes the focus when it is first shown, which may come after the X
    // window has been given it: foot has it first, then the X window for good.
    ASSERT_TRUE(shell.activate("Native"));
    ASSERT_TRUE(shell.activate("Through X"));
    EXPECT_TRUE(settlesTo(shell, record("XFixture", x.path(), "Through X")));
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
