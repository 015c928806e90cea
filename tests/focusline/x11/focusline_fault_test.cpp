// focusline when its world gives way: the X server gone at any point of the conversation, or
// killed while focusline runs, and standard output closed or full. Whatever happens: exit
// status 0, nothing on standard error, and, where there is a standard output to write to,
// exactly one line that is the empty object or a record.

#include "process.hpp"
#include "socket_proxy.hpp"
#include "x_desktop.hpp"
#include "x_recorder.hpp"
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
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using namespace focusline_e2e;

// The environment of the runs: in the sanitizer build, the leak checker is told about the
// memory Xlib abandons when the server goes away inside XOpenDisplay.
Environment faultEnvironment(Environment env) {
    env["LSAN_OPTIONS"] = "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
    return env;
}

// One run's outcome, checked: status 0, nothing on standard error, one line of the right
// shape. The line, without its line feed.
std::string checkedLine(const Environment& env, const std::string& what) {
    auto result = run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_TRUE(result.exitedWith(0)) << what << ": status " << result.status;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(result.out.ends_with("\n") && result.out.find('\n') == result.out.size() - 1)
        << what << ": " << result.out;
    auto line = result.out.substr(0, result.out.find('\n'));
    EXPECT_TRUE(emptyObjectOrRecord(line)) << what << ": " << line;
    return line;
}

// The size of the server's connection setup: the first part of every conversation with it.
std::size_t setupBytes(const std::string& display) {
    auto* c = xcb_connect(display.c_str(), nullptr);
    const auto* setup = xcb_get_setup(c);
    std::size_t size = setup != nullptr ? 8 + std::size_t{setup->length} * 4 : 0;
    xcb_disconnect(c);
    return size;
}

// A desktop where every step of a run has something to do: the frontmost application has an
// untitled active window, a titled one behind it and one titled by a COMPOUND_TEXT WM_NAME
// behind that, and another application has a titled window and a dock.
class Desktop : public testing::Test {
protected:
    XServer server;
    WindowManager manager{server};
    Environment env = faultEnvironment(server.env());
    Windows other{env,
                  {"window", wmClass("other", "Other"), netName("Other in front"), "window",
                   atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"), "managed"}};
    Windows app{env,
                {"window", wmClass("app", "App"),
                 text("WM_NAME", "COMPOUND_TEXT", "caf\xe9 \x1b-F\xe1"), "window",
                 netName("Second \xe2\x80\x94 titled"), "window", wmClass("app", "App"), "active",
                 "managed"}};
};

// The conversation is learnt through an uncut relay; then the server's side is cut after each
// of its bytes in turn (every byte after the connection setup, a sample within it, where any
// cut only makes the connection fail), each cut in a run of its own.
TEST_F(Desktop, TheServerGoneAtAnyPointOfTheConversationStillGivesALine) {
    std::string whole;
    std::size_t length = 0;
    {
        ProxiedDisplay uncut(server);
        auto through = env;
        through["DISPLAY"] = uncut.display();
        whole = checkedLine(through, "uncut");
        length = uncut.proxy().serverBytes();
    }
    ASSERT_EQ(whole, record("App", "Second \xe2\x80\x94 titled").dump());
    const auto setup = setupBytes(server.display());
    ASSERT_GT(setup, 0u);
    ASSERT_GT(length, setup);

    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < setup; n += n < 64 ? 1 : 61) {
        cuts.push_back(n);
    }
    for (std::size_t n = setup - 4; n <= length; ++n) {
        cuts.push_back(n);
    }

    std::mutex lock;
    std::set<std::string> seen;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (auto i = next++; i < cuts.size(); i = next++) {
            ProxiedDisplay cut(server, cuts[i]);
            auto through = env;
            through["DISPLAY"] = cut.display();
            auto line = checkedLine(through, "cut after " + std::to_string(cuts[i]) + " bytes");
            std::lock_guard guard(lock);
            seen.insert(line);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(worker);
    }
    for (auto& thread : workers) {
        thread.join();
    }
    // The cuts reached every ending: no application, an application without its title (cut
    // while its windows were described), and the whole line once nothing was cut.
    EXPECT_TRUE(seen.contains("{}"));
    EXPECT_TRUE(seen.contains(record("App", "").dump()));
    EXPECT_TRUE(seen.contains(whole));
}

// The COMPOUND_TEXT title is decoded by Xlib, which has a connection of its own: that one is cut
// after each of its bytes in turn (a sample within the connection setup), the first one relayed
// whole, each cut in a run of its own. Xlib failing only costs that window's title, which is
// not the one that shows: every run gives the whole line.
TEST_F(Desktop, TheServerGoneWhileXlibDecodesStillGivesTheLine) {
    std::string whole;
    std::vector<std::size_t> lengths;
    {
        ProxiedDisplay uncut(server);
        auto through = env;
        through["DISPLAY"] = uncut.display();
        whole = checkedLine(through, "uncut");
        lengths = uncut.proxy().serverBytesByConnection();
    }
    ASSERT_EQ(whole, record("App", "Second \xe2\x80\x94 titled").dump());
    ASSERT_EQ(lengths.size(), 2u) << "XCB's connection, then Xlib's";
    const auto setup = setupBytes(server.display());
    ASSERT_GT(lengths[1], setup);

    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < setup; n += n < 64 ? 1 : 61) {
        cuts.push_back(n);
    }
    for (std::size_t n = setup - 4; n <= lengths[1]; ++n) {
        cuts.push_back(n);
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (auto i = next++; i < cuts.size(); i = next++) {
            ProxiedDisplay cut(server, cuts[i], 1);
            auto through = env;
            through["DISPLAY"] = cut.display();
            auto what = "Xlib's connection cut after " + std::to_string(cuts[i]) + " bytes";
            EXPECT_EQ(checkedLine(through, what), whole) << what;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back(worker);
    }
    for (auto& thread : workers) {
        thread.join();
    }
}

// A server that hangs up as soon as it has taken the connection: the program's first write
// then often meets a closed socket, and the broken-pipe signal of that write must not end the
// process. A race, so it is run many times; a single run hits it about one time in ten.
TEST(HangingUpServer, NeverKillsFocuslineWithABrokenPipe) {
    XServer server;
    auto env = faultEnvironment(server.env());
    for (int i = 0; i < 150; ++i) {
        ProxiedDisplay hangingUp(server, 0);
        auto through = env;
        through["DISPLAY"] = hangingUp.display();
        EXPECT_EQ(checkedLine(through, "run " + std::to_string(i)), "{}");
    }
}

// The lock file and socket a killed X server leaves behind, removed when they are its own.
void removeRemainsOf(const XServer& server, pid_t pid) {
    auto number = server.display().substr(1);
    std::filesystem::path lock = "/tmp/.X" + number + "-lock";
    std::ifstream in(lock);
    pid_t owner = 0;
    if (in >> owner && owner == pid) {
        std::filesystem::remove("/tmp/.X11-unix/X" + number);
        std::filesystem::remove(lock);
    }
}

TEST_F(Desktop, TheServerKilledWhileFocuslineRunsOverAndOver) {
    // Forty windows of the frontmost application, only the backmost titled, so that each run
    // has many requests in flight when the server dies.
    std::vector<std::string> args{"window", netName("Backmost")};
    for (int i = 0; i < 40; ++i) {
        args.emplace_back("window");
    }
    args.insert(args.end(), {wmClass("many", "Many"), "active", "managed"});
    Windows many(env, args);
    EXPECT_EQ(checkedLine(env, "before"), record("Many", "Backmost").dump());

    std::atomic<bool> killed{false};
    std::atomic<int> runsBeforeKill{0};
    std::atomic<int> runsAfterKill{0};
    std::thread runs([&] {
        for (int i = 0; runsAfterKill < 20; ++i) {
            checkedLine(env, "run " + std::to_string(i) + (killed ? ", server killed" : ""));
            ++(killed ? runsAfterKill : runsBeforeKill);
        }
    });
    // The server is killed while the runs go on, once a few of them have answered.
    EXPECT_TRUE(waitUntil([&] { return runsBeforeKill >= 5; }, 60s)) << "no run answered";
    auto pid = server.process().pid();
    server.process().signal(SIGKILL);
    killed = true;
    runs.join();
    EXPECT_TRUE(server.process().wait(5s).has_value());
    // (From here on, the display number is free for another test's server to take.)
    removeRemainsOf(server, pid);
}

// Runs focusline through the shell with its standard output redirected as `redirection` says.
RunResult runRedirected(const Environment& env, const std::string& redirection) {
    return run({"/bin/sh", "-c", "exec \"$0\" " + redirection, FOCUSLINE_PATH}, env, 20s);
}

TEST_F(Desktop, StandardOutputClosedOrFull) {
    for (const auto& redirection : {">&-", ">/dev/full", ">&- 2>&-"}) {
        auto result = runRedirected(env, redirection);
        EXPECT_FALSE(result.timedOut) << redirection;
        EXPECT_TRUE(result.exitedWith(0)) << redirection << ": status " << result.status;
        EXPECT_EQ(result.err, "") << redirection;
        EXPECT_EQ(result.out, "") << redirection;
    }
    // With the other standard streams closed, the line still goes where it belongs.
    auto result = runRedirected(env, "0<&- 2>&-");
    EXPECT_TRUE(result.exitedWith(0));
    EXPECT_EQ(result.out, record("App", "Second \xe2\x80\x94 titled").dump() + "\n");
}

// Started without a standard output, the program must not let its X connection take that
// descriptor's place: the line would go to the server.
TEST_F(Desktop, WithoutAStandardOutputTheLineNeverReachesTheServer) {
    RecordingDisplay recorder(server.display());
    auto through = env;
    through["DISPLAY"] = recorder.display();
    for (const auto& redirection : {">&-", ">&- 0<&-"}) {
        auto before = recorder.ended();
        auto result = runRedirected(through, redirection);
        EXPECT_TRUE(result.exitedWith(0)) << redirection << ": status " << result.status;
        EXPECT_EQ(result.err, "") << redirection;
        ASSERT_TRUE(waitUntil([&] { return recorder.ended() > before; }, 5s)) << redirection;
    }
    EXPECT_NE(recorder.sent().find("_NET_ACTIVE_WINDOW"), std::string::npos); // it did talk
    EXPECT_EQ(recorder.sent().find("{\"name\":"), std::string::npos);
}

TEST(NoDesktop, StandardOutputClosedOrFullWithoutADisplay) {
    auto env = faultEnvironment(environmentWith({{"DISPLAY", ""}}));
    for (const auto& redirection : {">&-", ">/dev/full"}) {
        auto result = runRedirected(env, redirection);
        EXPECT_TRUE(result.exitedWith(0)) << redirection << ": status " << result.status;
        EXPECT_EQ(result.err, "") << redirection;
    }
}

} // namespace
