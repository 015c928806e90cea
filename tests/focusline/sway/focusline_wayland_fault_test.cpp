// focusline when the Wayland desktop gives way: sway's IPC or the Wayland connection cut at
// any point, sway killed while focusline runs, and sockets that take the connection and never
// answer. Whatever happens: exit status 0, nothing on standard error, exactly one line that is
// the empty object or a record, and the run ends.

#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "wayland_desktop.hpp"
#include "x_session.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace focusline_wayland;
using testsupport::SocketProxy;
using testsupport::TempDir;

// Runs `runs` checked runs of focusline on four threads, the environment of each made by
// `environment` from its number; the lines they wrote.
std::set<std::string> linesOf(std::size_t runs,
                              const std::function<std::string(std::size_t)>& line) {
    std::mutex lock;
    std::set<std::string> seen;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (auto i = next++; i < runs; i = next++) {
            auto written = line(i);
            std::lock_guard guard(lock);
            seen.insert(written);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(worker);
    }
    for (auto& thread : workers) {
        thread.join();
    }
    return seen;
}

// A desktop where each backend has every step to take: the focused window untitled, a titled
// one of the same client behind it, and another client's window.
class Faults : public testing::Test {
protected:
    SwaySession session;
    TempDir relays;
    WaylandClient other{session, {{"org.example.other", "Other"}}};
    WaylandClient app{session, {{"org.example.app", "Titled"}, {"org.example.app", std::nullopt}}};

    void SetUp() override { ASSERT_TRUE(awaitFocus(session, "org.example.app", 3)); }

    std::filesystem::path relayPath(const std::string& name) const { return relays.path() / name; }
};

// The conversation is learnt through an uncut relay; then sway's side is cut after each of its
// bytes in turn (a sample within the tree, whose every cut ends the same way), each cut in a
// run of its own.
TEST_F(Faults, SwaysIpcCutAtAnyPointStillGivesALine) {
    auto env = focuslineEnv(session, Backend::swayIpc);
    std::string whole;
    std::size_t length = 0;
    {
        SocketProxy uncut(relayPath("uncut"), session.swaySocket());
        env["SWAYSOCK"] = uncut.path().string();
        whole = focuslineLine(env);
        length = uncut.serverBytes();
    }
    ASSERT_EQ(whole, record(Backend::swayIpc, "org.example.app", app.path(), "Titled").dump());
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n <= length; n += n < 32 || n + 32 > length ? 1 : 97) {
        cuts.push_back(n);
    }
    auto seen = linesOf(cuts.size(), [&](std::size_t i) {
        SocketProxy cut(relayPath("cut-" + std::to_string(i)), session.swaySocket(), cuts[i]);
        auto through = env;
        through["SWAYSOCK"] = cut.path().string();
        return focuslineLine(through);
    });
    EXPECT_EQ(seen, (std::set<std::string>{"{}", whole}));
}

// Every byte of the Wayland conversation: the registry, the toplevels and their details. A
// cut before the manager is known leaves no backend (no X display either); one after it gives
// what the toplevels had told.
TEST_F(Faults, TheWaylandConnectionCutAtAnyPointStillGivesALine) {
    auto env = focuslineEnv(session, Backend::foreignToplevel);
    auto display = session.runtimeDir() / session.waylandDisplay();
    std::string whole;
    std::size_t length = 0;
    {
        SocketProxy uncut(relayPath("uncut"), display);
        env["WAYLAND_DISPLAY"] = uncut.path().string();
        whole = focuslineLine(env);
        length = uncut.serverBytes();
    }
    ASSERT_EQ(whole, record(Backend::foreignToplevel, "org.example.app", "", "Titled").dump());
    auto seen = linesOf(length + 1, [&](std::size_t n) {
        SocketProxy cut(relayPath("cut-" + std::to_string(n)), display, n);
        auto through = env;
        through["WAYLAND_DISPLAY"] = cut.path().string();
        return focuslineLine(through);
    });
    EXPECT_TRUE(seen.contains("{}"));
    EXPECT_TRUE(seen.contains(whole));
}

// Runs go on one after another, each with both backends to try, while sway is killed: once
// enough of them have answered from the whole desktop, sway goes, and the runs carry on until
// one finds nothing left. Each run meets sway whole, dying, or gone.
TEST_F(Faults, SwayKilledWhileFocuslineRunsStillGivesALine) {
    auto env = focuslineEnv(session, Backend::swayIpc);
    env["WAYLAND_DISPLAY"] = session.waylandDisplay();
    const auto whole = record(Backend::swayIpc, "org.example.app", app.path(), "Titled").dump();
    std::atomic<std::size_t> answered{0};
    std::atomic<bool> killed{false};
    std::atomic<bool> emptyAfterKill{false};
    std::mutex lock;
    std::set<std::string> seen;
    std::thread runs([&] {
        // A generous limit that only runs that never stop finding sway reach.
        for (int i = 0; i < 20000 && !emptyAfterKill; ++i) {
            bool before = killed;
            auto line = focuslineLine(env);
            if (line == whole) {
                ++answered;
            }
            if (before && line == "{}") {
                emptyAfterKill = true;
            }
            std::lock_guard guard(lock);
            seen.insert(line);
        }
    });
    bool someAnswered = testsupport::waitUntil([&] { return answered >= 20; }, 120s);
    session.process().signal(SIGKILL);
    killed = true;
    runs.join();
    EXPECT_TRUE(someAnswered);
    EXPECT_TRUE(emptyAfterKill);
    // Nothing but a whole answer or the empty object: a sway that dies part way through a
    // reply leaves a run with nothing, never with half a record. (The IPC socket may close
    // before the Wayland one, so a run can find the foreign-toplevel protocol's answer.)
    std::set<std::string> allowed{
        whole, record(Backend::foreignToplevel, "org.example.app", "", "Titled").dump(), "{}"};
    for (const auto& line : seen) {
        EXPECT_TRUE(allowed.contains(line)) << line;
    }
}

// A socket that takes connections and never answers, where sway's would be: the run goes on
// to the foreign-toplevel protocol; with the Wayland display silent too, there is nothing.
TEST_F(Faults, ASilentSwaySocketPassesToTheNextBackend) {
    auto silentSway = relayPath("silent-sway");
    auto silentWayland = relayPath("silent-wayland");
    int swayListener = testsupport::listenUnix(silentSway);
    int waylandListener = testsupport::listenUnix(silentWayland);
    ASSERT_GE(swayListener, 0);
    ASSERT_GE(waylandListener, 0);
    auto env = focuslineEnv(session, Backend::swayIpc);
    env["SWAYSOCK"] = silentSway.string();
    env["WAYLAND_DISPLAY"] = session.waylandDisplay();
    EXPECT_EQ(focuslineLine(env),
              record(Backend::foreignToplevel, "org.example.app", "", "Titled").dump());
    env["WAYLAND_DISPLAY"] = silentWayland.string();
    EXPECT_EQ(focuslineLine(env), "{}");
    ::close(swayListener);
    ::close(waylandListener);
}

// focusline's Wayland module sits at a fixed place beside the program, found from the
// program's own path. A copy of the program without it, or with a file there that is no shared
// object, cannot speak the foreign-toplevel protocol and goes on to the next backend (here
// there is none); with the module in its place the copy answers as the build does.
TEST_F(Faults, WithoutAUsableWaylandModuleTheRunPassesToTheNextBackend) {
    namespace fs = std::filesystem;
    const fs::path tree = relays.path() / "tree";
    const fs::path program = tree / "bin" / "focusline";
    const fs::path module = tree / FOCUSLINE_MODULE_DIR / "focusline-wlr.so";
    fs::create_directories(program.parent_path());
    fs::create_directories(module.parent_path());
    fs::copy_file(builtFocusline(), program);
    const auto env = focuslineEnv(session, Backend::foreignToplevel);

    EXPECT_EQ(programLine(program, env), "{}") << "no module";
    std::ofstream(module) << "not a shared object\n";
    EXPECT_EQ(programLine(program, env), "{}") << "a module that does not load";
    fs::copy_file(builtWaylandModule(), module, fs::copy_options::overwrite_existing);
    EXPECT_EQ(programLine(program, env),
              record(Backend::foreignToplevel, "org.example.app", "", "Titled").dump());
}

} // namespace
