// The X server failing handpulse while it runs: killed, its connection cut at many points of the
// conversation, held grabbed by another client while devices change, and flooded with device
// changes. Whatever the server does, the lines go on once a second, nothing goes to standard
// error, and the program does not spin.

#include "monitor_session.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_client.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool isReportLine(const std::string& line) {
    static const std::regex digits("[01] [01] [01] [01]");
    return std::regex_match(line, digits);
}

void expectQuietSecondLines(const Stretch& stretch, const std::string& context) {
    for (const std::string& line : stretch.lines) {
        EXPECT_TRUE(isReportLine(line)) << context << ": " << line;
    }
    EXPECT_LT(stretch.cpuSeconds, idleCpuShare * stretch.wallSeconds)
        << context << ": " << stretch.cpuSeconds << " s of CPU in " << stretch.wallSeconds << " s";
}

void requireXTools() {
    ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
        << "Xvfb and xdotool are installed by tools/setup test";
}

// ---- the server going away ----

class ServerGoesAway : public ::testing::TestWithParam<int> {};

// The server's display number is one of the test's own: were it one the other tests' servers
// take, one of them could come up on it once it is free, and the program would rightly use it.
TEST_P(ServerGoesAway, LinesGoOnQuietlyAndWithoutSpinning) {
    requireXTools();
    testsupport::TempDir home;
    const std::string display = unusedDisplay();
    testsupport::Environment env = testsupport::environmentWith(
        {{"DISPLAY", display}, {"XAUTHORITY", ""}, {"HOME", home.path().string()}});
    auto server = startXvfb(display, env);
    auto monitor = startMonitor(env);
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
    ASSERT_EQ(linesAfterInput(*monitor, env, {"key", "a"}).front(), "1 0 0 1");

    pid_t serverPid = server->pid();
    server->signal(GetParam());
    ASSERT_TRUE(server->wait(5s)) << "the server did not end";
    removeServerLeftovers(display, serverPid);

    Stretch after = nextLines(*monitor, 3);
    EXPECT_EQ(after.lines, std::vector<std::string>(3, idleLine));
    expectQuietSecondLines(after, "after the server ended");
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerGoesAway, ::testing::Values(SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(signal.param == SIGKILL ? "Killed" : "Terminated");
                         });

// ---- the connection cut ----

// Where to cut: throughout the set-up conversation (`setUp` bytes from the server, measured on an
// uncut connection), at its end, and a little and far into the events that follow.
std::vector<std::size_t> cutPoints(std::size_t setUp) {
    std::vector<std::size_t> points = {0, 1, 4, 8, 16, 31, 32, 33, 64};
    constexpr int spread = 24;
    for (int i = 1; i < spread; ++i) {
        points.push_back(64 + (setUp - 64) * static_cast<std::size_t>(i) / spread);
    }
    for (std::size_t after : {0U, 1U, 8U, 31U, 32U, 33U, 40U, 64U, 100U, 200U, 500U, 1000U}) {
        points.push_back(setUp + after);
    }
    points.push_back(setUp - 1);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

struct CutRun {
    std::size_t cutAfter;
    std::unique_ptr<testsupport::ProxiedDisplay> display;
    std::unique_ptr<testsupport::Child> monitor;
    double cpuBefore = 0;
};

TEST(CutConnection, AtManyPointsOfTheConversation) {
    requireXTools();
    testsupport::XServer server;
    std::size_t setUp = 0;
    {
        testsupport::ProxiedDisplay whole(server);
        testsupport::Environment env = server.env();
        env["DISPLAY"] = whole.display();
        auto monitor = startMonitor(env);
        ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
        setUp = whole.proxy().serverBytes();
        ASSERT_GT(setUp, 1000U) << "a set-up conversation of " << setUp << " bytes";
    }

    // All at once, each on a display of its own that cuts at its point.
    std::vector<CutRun> runs;
    for (std::size_t point : cutPoints(setUp)) {
        CutRun run{point, std::make_unique<testsupport::ProxiedDisplay>(server, point), nullptr, 0};
        testsupport::Environment env = server.env();
        env["DISPLAY"] = run.display->display();
        run.monitor = startMonitor(env);
        runs.push_back(std::move(run));
    }
    for (CutRun& run : runs) {
        EXPECT_TRUE(run.monitor->readLine(4s)) << "no first line, cut after " << run.cutAfter;
    }
    // Input, so that the events flow through each connection still open until it is cut.
    auto inputUntil = Clock::now() + 2s;
    while (Clock::now() < inputUntil) {
        ASSERT_TRUE(xdotool(server.env(), {"mousemove_relative", "3", "0", "key", "a",
                                           "mousemove_relative", "--", "-3", "0"}));
    }

    // Every run watched over the same few seconds: lines drained, then counted.
    for (CutRun& run : runs) {
        while (run.monitor->readLine(0ms)) {
        }
        run.cpuBefore = cpuSeconds(run.monitor->pid());
    }
    auto start = Clock::now();
    std::this_thread::sleep_for(3200ms);
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    for (CutRun& run : runs) {
        const std::string context = "cut after " + std::to_string(run.cutAfter) + " of " +
                                    std::to_string(setUp) + " set-up bytes";
        EXPECT_TRUE(run.display->proxy().cut()) << context << ": the conversation never got there";
        Stretch watched;
        watched.wallSeconds = wall;
        watched.cpuSeconds = cpuSeconds(run.monitor->pid()) - run.cpuBefore;
        while (auto line = run.monitor->readLine(0ms)) {
            watched.lines.push_back(*line);
        }
        EXPECT_GE(watched.lines.size(), 2U) << context;
        EXPECT_LE(watched.lines.size(), 4U) << context;
        expectQuietSecondLines(watched, context);
        EXPECT_TRUE(run.monitor->running()) << context;
    }
    for (CutRun& run : runs) {
        run.monitor->stop();
        EXPECT_EQ(run.monitor->readAllStderr(0ms), "") << "cut after " << run.cutAfter;
    }
}

// ---- a client holding the server ----

// While a client holds the server grabbed, the server answers nobody else, but input from the
// devices still arrives. A device change in that time makes the next device event look the
// devices up again; the program must not wait for that answer: the lines go on, and once the
// grab ends the devices are looked up and told apart as before. The devices are those of a
// nested Xephyr, whose input comes from the outer server.
TEST(ServerGrab, LinesGoOnWhileAClientHoldsTheServerDuringADeviceChange) {
    requireXTools();
    ASSERT_TRUE(testsupport::onPath("Xephyr")) << "Xephyr is installed by tools/setup test";
    testsupport::XServer outer;
    NestedServer nested(outer);
    auto monitor = startMonitor(nested.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    {
        XClient holder(nested.display());
        holder.grabServer();
        ASSERT_TRUE(holder.addMaster("held"));
        // Many device events, each of which could wait for the unanswered look-up.
        std::thread input([&] {
            xdotool(outer.env(), {"key", "--repeat", "40", "--delay", "60", "a"});
        });
        Stretch held = nextLines(*monitor, 3);
        input.join();
        holder.ungrabServer();

        expectQuietSecondLines(held, "while the server was held");
        EXPECT_LT(held.wallSeconds, 4.0) << "three lines took " << held.wallSeconds << " s";
        EXPECT_NE(std::find(held.lines.begin(), held.lines.end(), "1 0 0 0"), held.lines.end())
            << "device keys while held: " << ::testing::PrintToString(held.lines);
    }
    EXPECT_TRUE(monitor->running());
    std::vector<std::string> device = linesAfterInput(*monitor, outer.env(), {"key", "b"});
    EXPECT_NE(std::find(device.begin(), device.end(), "1 0 0 0"), device.end())
        << "device keys after the grab: " << ::testing::PrintToString(device);
    std::vector<std::string> posted = linesAfterInput(*monitor, nested.env(), {"key", "c"});
    EXPECT_NE(std::find(posted.begin(), posted.end(), "1 0 0 1"), posted.end())
        << "posted keys after the grab: " << ::testing::PrintToString(posted);
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

// ---- a storm of device changes ----

TEST(HierarchyStorm, LinesGoOnAndInputIsStillToldApart) {
    requireXTools();
    testsupport::XServer server;
    auto monitor = startMonitor(server.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    std::atomic<bool> stop{false};
    int changes = 0;
    std::thread storm([&] {
        XClient client(server.display());
        while (!stop) {
            if (auto pointer = client.addMaster("storm")) {
                changes += client.removeMaster(*pointer) ? 2 : 1;
            }
        }
    });
    // Posted input in the middle of the storm, so the devices are looked up while they change.
    std::thread input([&] {
        for (int i = 0; i < 20 && !stop; ++i) {
            xdotool(server.env(), {"key", "a"});
        }
    });
    Stretch during = nextLines(*monitor, 3);
    stop = true;
    storm.join();
    input.join();

    EXPECT_GT(changes, 100) << "the storm made too few changes to tell";
    for (const std::string& line : during.lines) {
        EXPECT_TRUE(isReportLine(line)) << line;
    }
    EXPECT_LT(during.wallSeconds, 4.5) << "three lines took " << during.wallSeconds << " s";
    std::vector<std::string> lines = linesAfterInput(*monitor, server.env(), {"key", "b"});
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 0 0 1"), lines.end())
        << "posted keys after the storm: " << ::testing::PrintToString(lines);
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
    std::cout << changes << " device changes in " << during.wallSeconds << " s; "
              << during.cpuSeconds << " s of CPU\n";
}

} // namespace
} // namespace handpulse::testing
