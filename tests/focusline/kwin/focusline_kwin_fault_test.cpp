// focusline end to end on a KWin that fails it: stopped while a run waits for the script's
// answer (the run gives up in time and the script is unloaded all the same once KWin goes on),
// killed during a run, or refusing to load the script. Each case has a KWin of its own.

#include "bus_desktop_runs.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace focusline_bus {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::KWinSession;

// A KWin that does not answer costs the run its try of KWin and no more, and once KWin goes on
// the script that came too late unloads itself: nothing stays loaded.
TEST(KWinFault, AStoppedKWinIsNoAnswerAndTheScriptIsUnloadedAllTheSame) {
    KWinSession kwin;
    NativeWindow native(kwin, "org.example.stopped", "Stopped");
    kwin.activate("Stopped");
    kwin.compositor().signal(SIGSTOP);
    auto line = focusline(kwin, {}, 10s);
    kwin.compositor().signal(SIGCONT);
    // The XWayland of a stopped KWin names no active window.
    EXPECT_EQ(line, ordered_json::object());
    EXPECT_TRUE(testsupport::waitUntil([&] { return kwin.loadedScripts() == 0; }, 60s));
    EXPECT_EQ(focusline(kwin)["name"], "org.example.stopped");
}

TEST(KWinFault, KWinKilledDuringARun) {
    KWinSession kwin;
    NativeWindow native(kwin, "org.example.killed", "Killed");
    kwin.activate("Killed");
    std::thread killer([&] {
        std::this_thread::sleep_for(20ms);
        kwin.compositor().signal(SIGKILL);
    });
    auto during = focusline(kwin, {}, 10s);
    killer.join();
    EXPECT_TRUE(during == ordered_json::object() || during["name"] == "org.example.killed")
        << during;
    EXPECT_EQ(focusline(kwin, {}, 10s), ordered_json::object());
}

// A refused script is no answer from KWin: the next backend is asked, and XWayland, with a
// native window in front, names none.
TEST(KWinFault, ARefusedScriptIsNoAnswer) {
    KWinSession kwin(true);
    NativeWindow native(kwin, "org.example.refused", "Refused");
    EXPECT_EQ(focusline(kwin, {}, 10s), ordered_json::object());
}

} // namespace
} // namespace focusline_bus
