// The connection to the X server: never waited for, tried again once a second while the server
// is absent, refuses us or is gone, and used once it answers. A server that accepts and never
// answers holds up no line, and a refusal prints nothing.

#include "fake_x_server.hpp"
#include "monitor_session.hpp"
#include "socket_proxy.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void requireXTools() {
    ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
        << "Xvfb and xdotool are installed by tools/setup test";
}

bool shows(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Lines read so far are dropped, then one more is waited for: one written from now on. After
// it the program, if it is not connected, has tried once more.
void nextFreshLine(testsupport::Child& monitor) {
    while (monitor.readLine(0ms)) {
    }
    monitor.readLine(3s);
}

// One MIT-MAGIC-COOKIE-1 entry for any address and display (family 0xFFFF).
std::string cookieEntry() {
    std::string entry("\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10", 28);
    return entry + std::string(16, '\x5a');
}

// The server refuses a client without its cookie; XCB would print its reason. Once the
// authority file that the environment names holds the cookie, the next attempt gets in.
TEST(XConnection, ARefusingServerPrintsNothingAndIsUsedOnceTheCookieIsThere) {
    requireXTools();
    testsupport::TempDir dir;
    auto serverCookies = dir.path() / "server.auth";
    std::ofstream(serverCookies, std::ios::binary) << cookieEntry();
    testsupport::XServer server("640x480x24", {"-auth", serverCookies.string()});
    testsupport::Environment env = server.env();
    env["XAUTHORITY"] = (dir.path() / "client.auth").string();
    ASSERT_FALSE(testsupport::run({"xdotool", "getmouselocation"}, env).exitedWith(0))
        << "the server lets clients in without the cookie";

    auto monitor = startMonitor(env);
    Stretch refused = nextLines(*monitor, 1);
    EXPECT_EQ(refused.lines, std::vector<std::string>(1, idleLine));
    EXPECT_LT(refused.cpuSeconds, idleCpuShare * refused.wallSeconds);

    auto partial = dir.path() / "client.auth.new";
    std::ofstream(partial, std::ios::binary) << cookieEntry();
    std::filesystem::rename(partial, dir.path() / "client.auth");
    nextFreshLine(*monitor);
    std::vector<std::string> lines = linesAfterInput(*monitor, env, {"key", "a"});
    EXPECT_TRUE(shows(lines, "1 0 0 1")) << ::testing::PrintToString(lines);
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(XConnection, AServerStartedLaterKilledAndStartedAgainIsUsedEachTime) {
    requireXTools();
    testsupport::TempDir home;
    const std::string display = unusedDisplay();
    testsupport::Environment env = testsupport::environmentWith(
        {{"DISPLAY", display}, {"XAUTHORITY", ""}, {"HOME", home.path().string()}});

    auto start = Clock::now();
    auto monitor = startMonitor(env);
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine) << "no server yet";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.5);

    for (int round = 0; round < 2; ++round) {
        auto server = startXvfb(display, env);
        // The line after which the program has tried again, then input right after a line.
        nextFreshLine(*monitor);
        monitor->readLine(3s);
        EXPECT_TRUE(xdotool(env, {"key", "a"}));
        EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), "1 0 0 1") << "round " << round;
        if (round == 1) {
            break;
        }

        pid_t serverPid = server->pid();
        server->signal(SIGKILL);
        ASSERT_TRUE(server->wait(5s)) << "the server did not end";
        removeServerLeftovers(display, serverPid);
        nextFreshLine(*monitor);
        Stretch gone = nextLines(*monitor, 1);
        EXPECT_EQ(gone.lines, std::vector<std::string>(1, idleLine)) << "round " << round;
        EXPECT_LT(gone.cpuSeconds, idleCpuShare * gone.wallSeconds);
    }
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

// A server that takes the connection and never answers: a frozen session, a silent listener.
// Nothing in the program waits for it, so the lines come from the first second on.
TEST(XConnection, AServerThatNeverAnswersHoldsUpNoLine) {
    testsupport::ReservedDisplay reserved;
    int listener = testsupport::listenUnix(reserved.socketPath());
    ASSERT_GE(listener, 0);
    auto start = Clock::now();
    auto monitor = startMonitor(testsupport::environmentWith({{"DISPLAY", reserved.display()}}));
    std::vector<double> arrivals;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
        arrivals.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    EXPECT_LT(arrivals[0], 2.5) << "the first line";
    EXPECT_LT(arrivals[2] - arrivals[0], 3.0);
    EXPECT_LT(cpuSeconds(monitor->pid()), idleCpuShare * arrivals[2]);
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
    ::close(listener);
}

// A server that stops in the middle of an answer: the head of its device list has come, which
// claims more than the server sends. And one whose head claims four gigabytes. The program
// neither waits for the rest nor sets room aside for it: the lines go on, once a second.
TEST(XConnection, AnAnswerCutShortOrClaimingGigabytesHoldsUpNoLine) {
    struct Case {
        const char* name;
        std::uint32_t words; // the reply's length field
    };
    const Case cases[] = {{"cut short", 1000}, {"four gigabytes", 0x3FFFFFFF}};
    std::vector<std::unique_ptr<FakeXServer>> servers;
    std::vector<std::unique_ptr<testsupport::Child>> monitors;
    for (const Case& c : cases) {
        StandInAnswers answers;
        answers.devices =
            XBytes().append(queryDeviceReply(0, {})).set<std::uint32_t>(4, c.words).bytes();
        servers.push_back(std::make_unique<FakeXServer>(answers));
        monitors.push_back(
            startMonitor(testsupport::environmentWith({{"DISPLAY", servers.back()->display()}})));
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        Stretch lines = nextLines(*monitors[i], 3);
        EXPECT_EQ(lines.lines, std::vector<std::string>(3, idleLine)) << cases[i].name;
        EXPECT_LT(lines.wallSeconds, 4.5) << cases[i].name;
        EXPECT_LT(lines.cpuSeconds, idleCpuShare * lines.wallSeconds) << cases[i].name;
        EXPECT_EQ(servers[i]->xinputRequests(xiQueryDevice) > 0, true) << cases[i].name;
        std::ifstream status("/proc/" + std::to_string(monitors[i]->pid()) + "/status");
        std::string field;
        long peakKib = 0;
        while (status >> field) {
            if (field == "VmHWM:") {
                status >> peakKib;
            }
        }
        EXPECT_LT(peakKib, 64 * 1024) << cases[i].name << ": " << peakKib << " KiB at most";
        monitors[i]->stop();
        EXPECT_EQ(monitors[i]->readAllStderr(1s), "") << cases[i].name;
    }
}

} // namespace
} // namespace handpulse::testing
