// focusline when its X server takes the connection and then never answers, or freezes part
// way through the conversation, and when every desktop it may ask stays silent: each run still
// ends, with status 0, nothing on standard error and one line, the empty object unless the
// desktop had answered. (The waits themselves are bounded by deadlines of the program's own;
// the tests only bound how long a run may take with a generous limit against hanging.)

#include "case_name.hpp"
#include "process.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_desktop.hpp"
#include "x_session.hpp"
#include "x_stand_in.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using namespace focusline_e2e;

Environment withLeaksOfXlib(Environment env) {
    env["LSAN_OPTIONS"] = "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
    return env;
}

// A run with only `display` to ask: the line, without its line feed, once checked.
std::string lineOn(const std::string& display, const Environment& base, const std::string& what) {
    auto env = base;
    env["DISPLAY"] = display;
    env["SWAYSOCK"] = "";
    env["WAYLAND_DISPLAY"] = "";
    auto result = run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_FALSE(result.timedOut) << what;
    EXPECT_TRUE(result.exitedWith(0)) << what << ": status " << result.status;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(result.out.ends_with("\n") && result.out.find('\n') == result.out.size() - 1)
        << what << ": " << result.out;
    return result.out.substr(0, result.out.find('\n'));
}

struct StandInCase {
    const char* label;
    Transport transport;
    Behaviour behaviour;
};

class ServersThatNeverAnswer : public testing::TestWithParam<StandInCase> {};

TEST_P(ServersThatNeverAnswer, GiveTheEmptyObject) {
    StandIn server(GetParam().transport, GetParam().behaviour);
    // Three runs at once, as a tracker starting the program over and over would have them.
    std::vector<std::thread> runs;
    for (int i = 0; i < 3; ++i) {
        runs.emplace_back([&, i] {
            EXPECT_EQ(lineOn(server.display(), environmentWith({}),
                             GetParam().label + std::string(", run ") + std::to_string(i)),
                      "{}");
        });
    }
    for (auto& thread : runs) {
        thread.join();
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, ServersThatNeverAnswer,
    testing::Values(StandInCase{"a silent Unix socket", Transport::unixSocket, Behaviour::silent},
                    StandInCase{"a Unix socket that takes no connection", Transport::unixSocket,
                                Behaviour::fullBacklog},
                    StandInCase{"half a setup over a Unix socket", Transport::unixSocket,
                                Behaviour::halfSetup},
                    StandInCase{"a refusal without its reason over a Unix socket",
                                Transport::unixSocket, Behaviour::slowRefusal},
                    StandInCase{"a silent TCP listener", Transport::tcp, Behaviour::silent},
                    StandInCase{"a TCP listener that takes no connection", Transport::tcp,
                                Behaviour::fullBacklog},
                    StandInCase{"half a setup over TCP", Transport::tcp, Behaviour::halfSetup}),
    testsupport::LabelName{});

// The size of the server's connection setup: the first part of every conversation with it.
std::size_t setupBytes(const std::string& display) {
    auto* c = xcb_connect(display.c_str(), nullptr);
    const auto* setup = xcb_get_setup(c);
    std::size_t size = setup != nullptr ? 8 + std::size_t{setup->length} * 4 : 0;
    xcb_disconnect(c);
    return size;
}

// Runs `what(n)` for every `n` of `points` on four threads.
void onFourThreads(const std::vector<std::size_t>& points,
                   const std::function<void(std::size_t)>& what) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (auto at = next++; at < points.size(); at = next++) {
                what(points[at]);
            }
        });
    }
    for (auto& thread : workers) {
        thread.join();
    }
}

// `count` points spread over [from, to), and `to` itself.
std::vector<std::size_t> spread(std::size_t from, std::size_t to, std::size_t count) {
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(from + (to - from) * i / count);
    }
    points.push_back(to);
    return points;
}

// A real desktop whose server freezes (a relay stops passing anything on, and keeps the
// connection open): the frontmost application's active window is untitled, a titled one of
// its own is behind it and one titled in COMPOUND_TEXT (which Xlib decodes, on a connection of
// its own) behind that.
class FrozenServer : public testing::Test {
protected:
    XServer server;
    WindowManager manager{server};
    // In the sanitizer build, the leak checker is told about the memory Xlib abandons when its
    // connection fails inside XOpenDisplay.
    Environment env = withLeaksOfXlib(server.env());
    Windows app{env,
                {"window", wmClass("app", "App"),
                 text("WM_NAME", "COMPOUND_TEXT", "caf\xe9 \x1b-F\xe1"), "window",
                 netName("Titled"), "window", wmClass("app", "App"), "active", "managed"}};

    std::vector<std::size_t> learnConversation(std::string& whole) {
        ProxiedDisplay uncut(server);
        whole = lineOn(uncut.display(), env, "not frozen");
        return uncut.proxy().serverBytesByConnection();
    }
};

// Frozen anywhere before its last byte (in the connection setup, which has a deadline of its
// own, or after it, in XCB's wait for a reply, which only the run's deadline ends), the server
// leaves the run with nothing; frozen after it, it has said everything. (That run goes alone:
// the connections of runs beside it would lengthen the server's list of its clients.)
TEST_F(FrozenServer, AnywhereInTheConversationGivesTheEmptyObjectOrTheWholeLine) {
    std::string whole;
    auto lengths = learnConversation(whole);
    ASSERT_EQ(whole, record("App", "Titled").dump());
    ASSERT_EQ(lengths.size(), 2u) << "XCB's connection, then Xlib's";
    const auto setup = setupBytes(server.display());
    ASSERT_GT(lengths[0], setup);
    {
        ProxiedDisplay frozen(server, lengths[0], 0, Ending::stall);
        EXPECT_EQ(lineOn(frozen.display(), env, "frozen after the last byte"), whole);
    }
    auto points = spread(0, setup, 4);
    auto after = spread(setup, lengths[0], 8);
    points.insert(points.end(), after.begin(), after.end() - 1);
    onFourThreads(points, [&](std::size_t at) {
        ProxiedDisplay frozen(server, at, 0, Ending::stall);
        auto what = "frozen after " + std::to_string(at) + " bytes";
        EXPECT_EQ(lineOn(frozen.display(), env, what), "{}") << what;
    });
}

// Xlib's connection frozen anywhere (the first relayed whole) costs only the title it would
// have decoded, which is not the one that shows.
TEST_F(FrozenServer, WhileXlibConnectsCostsOnlyTheTitleItDecodes) {
    std::string whole;
    auto lengths = learnConversation(whole);
    ASSERT_EQ(lengths.size(), 2u) << "XCB's connection, then Xlib's";
    onFourThreads(spread(0, lengths[1], 10), [&](std::size_t at) {
        ProxiedDisplay frozen(server, at, 1, Ending::stall);
        auto what = "Xlib's connection frozen after " + std::to_string(at) + " bytes";
        EXPECT_EQ(lineOn(frozen.display(), env, what), whole) << what;
    });
}

// Every desktop the program may ask, silent one after the other: sway's socket, then the
// Wayland display (or, in a KDE or GNOME session, the session bus its compositor would answer
// on), then the X server; each takes the connection and never answers. The waits add up, and
// still every run ends, with the empty object.
TEST(EverythingSilent, TheRunEndsWithTheEmptyObject) {
    TempDir dir;
    std::vector<int> listeners;
    for (const char* name : {"sway.sock", "wayland-0", "bus"}) {
        listeners.push_back(listenUnix(dir.path() / name));
        ASSERT_GE(listeners.back(), 0) << name;
    }
    StandIn x(Transport::unixSocket, Behaviour::silent);
    const Environment silent{
        {"SWAYSOCK", (dir.path() / "sway.sock").string()},
        {"WAYLAND_DISPLAY", (dir.path() / "wayland-0").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "bus").string()},
        {"DISPLAY", x.display()}};
    std::vector<std::thread> runs;
    for (const char* desktop : {"sway", "KDE", "GNOME"}) {
        runs.emplace_back([&, desktop] {
            auto changes = silent;
            changes["XDG_CURRENT_DESKTOP"] = desktop;
            auto result = run({FOCUSLINE_PATH}, environmentWith(changes), 20s);
            EXPECT_FALSE(result.timedOut) << desktop;
            EXPECT_TRUE(result.exitedWith(0)) << desktop << ": status " << result.status;
            EXPECT_EQ(result.err, "") << desktop;
            EXPECT_EQ(result.out, "{}\n") << desktop;
        });
    }
    for (auto& thread : runs) {
        thread.join();
    }
    for (int fd : listeners) {
        ::close(fd);
    }
}

} // namespace
