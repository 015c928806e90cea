// voxwatch when what it talks to fails: the sound server's connection cut after every byte of
// the conversation in turn (over the native protocol and through the client library), the
// server killed while voxwatch asks it again and again, client.conf files the library
// complains about, and standard output closed or full. Whatever happens the program answers
// "0" or "1", promptly, with exit status 0 and nothing on standard error.

#include "process.hpp"
#include "pulse_server.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::PulseServer;
using testsupport::Child;
using testsupport::Environment;
using testsupport::RunResult;

// Longer than the program's own limit of about a second for the server, so a run that is cut
// off here was not prompt.
constexpr auto prompt = 2s;

RunResult runVoxwatch(const Environment& env) {
    return testsupport::run({VOXWATCH_PATH}, env, prompt);
}

// What is wrong with a run that had to answer one of `digits`; empty when nothing is.
std::string faultsOf(const RunResult& result, const std::vector<std::string>& digits) {
    std::string faults;
    if (result.timedOut) {
        faults += " not done within two seconds;";
    } else if (!result.exitedWith(0)) {
        faults += " wait status " + std::to_string(result.status) + ";";
    }
    const bool answered = std::any_of(digits.begin(), digits.end(),
                                      [&](const std::string& d) { return result.out == d + "\n"; });
    if (!answered) {
        faults += " output '" + result.out + "';";
    }
    if (!result.err.empty()) {
        faults += " stderr '" + result.err + "';";
    }
    return faults;
}

int recordingStreams(const Environment& env) {
    const RunResult listed = testsupport::run({"pactl", "list", "short", "source-outputs"}, env);
    return listed.exitedWith(0)
               ? static_cast<int>(std::count(listed.out.begin(), listed.out.end(), '\n'))
               : -1;
}

// A private server with a live recording of its source, so that a whole conversation asks
// everything the program ever asks, and its answer is "1".
class RecordingServer {
public:
    RecordingServer()
        : recorder_({"parecord", "--device=nullmic", "/dev/null"}, server_.env(),
                    testsupport::Streams{false, false, {}}) {
        if (!testsupport::waitUntil([&] { return recordingStreams(server_.env()) == 1; }, 10s)) {
            throw std::runtime_error("the recording stream never appeared");
        }
    }

    PulseServer& server() { return server_; }

private:
    PulseServer server_;
    Child recorder_;
};

struct ProxiedRun {
    RunResult result;
    std::size_t serverBytes = 0;
    bool cut = false;
};

// The two ways the program reaches a server on a local socket: over the native protocol
// itself, when PULSE_SERVER names that one socket, or through the client library, when it
// names a list (here a socket that is not there first).
enum class Route { direct, library };

std::string serversFor(Route route, const fs::path& listen) {
    const std::string socket = "unix:" + listen.string();
    return route == Route::direct
               ? socket
               : "unix:" + (listen.parent_path() / "none").string() + " " + socket;
}

// One run of the program whose connection to the server goes through a proxy at `listen`,
// cut after `cutAfter` bytes from the server (or never).
ProxiedRun runThroughProxy(PulseServer& server, Route route, const fs::path& listen,
                           std::optional<std::size_t> cutAfter) {
    testsupport::SocketProxy proxy(listen, server.socket(), cutAfter);
    Environment env = server.env();
    env["PULSE_SERVER"] = serversFor(route, listen);
    ProxiedRun run{runVoxwatch(env)};
    run.serverBytes = proxy.serverBytes();
    run.cut = proxy.cut();
    return run;
}

class CutConnection : public ::testing::TestWithParam<Route> {};

TEST_P(CutConnection, AnyCutBeforeTheLastByteGivesZeroAndTheWholeConversationGivesOne) {
    const Route route = GetParam();
    RecordingServer recording;
    testsupport::TempDir dir;
    const ProxiedRun whole = runThroughProxy(recording.server(), route, dir.path() / "whole", {});
    ASSERT_EQ(faultsOf(whole.result, {"1"}), "") << "through a proxy that cuts nothing";
    const std::size_t conversation = whole.serverBytes;
    ASSERT_GT(conversation, 100u);
    RecordProperty("conversation_bytes", static_cast<int>(conversation));

    // Every cut point, from before the first byte to after the last; the runs are spread over
    // a few threads, each with proxies of its own.
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::string>> faults;
    auto cutEach = [&](std::size_t first, std::size_t step) {
        for (std::size_t cut = first; cut <= conversation; cut += step) {
            const fs::path listen = dir.path() / ("cut" + std::to_string(cut));
            const ProxiedRun run = runThroughProxy(recording.server(), route, listen, cut);
            // Only the whole conversation holds the answer; any part of it must read as a
            // server that did not answer.
            std::string fault = faultsOf(run.result, {cut < conversation ? "0" : "1"});
            if (cut < conversation && !run.cut) {
                fault += " the proxy never cut;";
            }
            if (!fault.empty()) {
                const std::lock_guard<std::mutex> guard(lock);
                faults.emplace_back(cut, fault);
            }
        }
    };
    constexpr std::size_t workers = 4;
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back(cutEach, w, workers);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // The first few tell the story.
    std::sort(faults.begin(), faults.end());
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 5); ++i) {
        ADD_FAILURE() << "cut after " << faults[i].first << " of " << conversation
                      << " bytes:" << faults[i].second;
    }
    EXPECT_EQ(faults.size(), 0u) << "cut points that went wrong, of " << conversation + 1;
}

INSTANTIATE_TEST_SUITE_P(Routes, CutConnection, ::testing::Values(Route::direct, Route::library),
                         [](const auto& test) {
                             return test.param == Route::direct ? "NativeProtocol"
                                                                : "ClientLibrary";
                         });

struct TimedRun {
    RunResult result;
    Clock::time_point start;
    Clock::time_point end;
};

TEST(ServerKilled, WhileAskedAgainAndAgainTheAnswersGoFromOneToZero) {
    int overlapping = 0;
    // A few rounds, each killing the server at another moment of the askers' runs.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RecordingServer recording;
        const Environment env = recording.server().env();
        std::mutex lock;
        std::vector<TimedRun> runs;
        std::atomic<bool> stop{false};
        auto ask = [&] {
            while (!stop) {
                TimedRun run{{}, Clock::now(), {}};
                run.result = runVoxwatch(env);
                run.end = Clock::now();
                const std::lock_guard<std::mutex> guard(lock);
                runs.push_back(std::move(run));
            }
        };
        // Runs that have ended, among them those that started after `since`.
        auto ended = [&](Clock::time_point since) {
            const std::lock_guard<std::mutex> guard(lock);
            return std::count_if(runs.begin(), runs.end(),
                                 [&](const TimedRun& run) { return run.start > since; });
        };
        std::vector<std::thread> askers;
        for (int i = 0; i < 3; ++i) {
            askers.emplace_back(ask);
        }
        // The kill comes once every asker has had a chance to answer, and then a little later
        // in each round; on a loaded machine the first answers take as long as they take.
        const bool answeredBefore =
            testsupport::waitUntil([&] { return ended(Clock::time_point{}) >= 3; }, 30s);
        std::this_thread::sleep_for(round * 17ms);
        const Clock::time_point killed = Clock::now();
        recording.server().process().signal(SIGKILL);
        ASSERT_TRUE(recording.server().process().wait(5s)) << "the server did not die";
        const Clock::time_point dead = Clock::now();
        const bool answeredAfter = testsupport::waitUntil([&] { return ended(dead) >= 3; }, 30s);
        stop = true;
        for (std::thread& t : askers) {
            t.join();
        }
        ASSERT_TRUE(answeredBefore) << "no run answered before the kill";
        ASSERT_TRUE(answeredAfter) << "no run answered after the kill";

        int before = 0;
        int after = 0;
        for (const TimedRun& run : runs) {
            if (run.end < killed) {
                EXPECT_EQ(faultsOf(run.result, {"1"}), "") << "a run before the kill";
                ++before;
            } else if (run.start > dead) {
                EXPECT_EQ(faultsOf(run.result, {"0"}), "") << "a run after the kill";
                ++after;
            } else {
                EXPECT_EQ(faultsOf(run.result, {"0", "1"}), "") << "a run during the kill";
                overlapping += run.start < killed ? 1 : 0;
            }
        }
        EXPECT_GT(before, 0);
        EXPECT_GT(after, 0);
    }
    EXPECT_GT(overlapping, 0) << "no run was under way when a server was killed";
}

// The client library reports what it does not like in its configuration on standard error;
// none of that may reach the program's.
TEST(ClientConfiguration, AFileTheLibraryComplainsAboutLeavesStandardErrorEmpty) {
    RecordingServer recording;
    testsupport::TempDir dir;
    const fs::path config = dir.path() / "client.conf";
    std::ofstream(config) << "no-such-setting = yes\nnot a setting at all\n";
    Environment env = recording.server().env();
    env["PULSE_CLIENTCONFIG"] = config.string();

    EXPECT_EQ(faultsOf(runVoxwatch(env), {"1"}), "");
    // The same file makes the library's own client complain, so the check means something.
    EXPECT_NE(testsupport::run({"pactl", "info"}, env).err, "");

    // With standard error closed from the start the answer is the same.
    const RunResult closed =
        testsupport::run({"sh", "-c", "exec \"$0\" 2>&-", VOXWATCH_PATH}, env, prompt);
    EXPECT_EQ(faultsOf(closed, {"1"}), "") << "standard error closed";
}

// The same complaints from the user's own client.conf, which the native client reads too (the
// file names no server, so the server of PULSE_SERVER is asked directly) and the library
// reads when it is left a list of servers.
TEST(ClientConfiguration, TheUsersOwnFileLeavesStandardErrorEmptyOnBothRoutes) {
    RecordingServer recording;
    Environment env = recording.server().env();
    const fs::path config = fs::path(env.at("HOME")) / ".config" / "pulse" / "client.conf";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "no-such-setting = yes\nnot a setting at all\n";
    EXPECT_NE(testsupport::run({"pactl", "info"}, env).err, "") << "pactl did not complain";

    for (const Route route : {Route::direct, Route::library}) {
        SCOPED_TRACE(route == Route::direct ? "native protocol" : "client library");
        env["PULSE_SERVER"] = serversFor(route, recording.server().socket());
        EXPECT_EQ(faultsOf(runVoxwatch(env), {"1"}), "");
    }
}

// Standard output closed (">&-") or a device that is always full: the line cannot be written,
// and that changes nothing else.
class OutputGone : public ::testing::TestWithParam<const char*> {};

TEST_P(OutputGone, ExitsWithZeroAndWritesNoError) {
    const std::string redirect = GetParam();
    RecordingServer recording;
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "run");
    const std::vector<std::pair<std::string, Environment>> cases{
        {"with a recording server", recording.server().env()},
        {"without a server",
         testing_support::noServerEnv(dir.path() / "home", dir.path() / "run")}};
    for (const auto& [name, env] : cases) {
        SCOPED_TRACE(name);
        const RunResult result =
            testsupport::run({"sh", "-c", "exec \"$0\" " + redirect, VOXWATCH_PATH}, env, prompt);
        EXPECT_FALSE(result.timedOut);
        EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Redirections, OutputGone, ::testing::Values(">&-", ">/dev/full"),
                         [](const auto& test) {
                             return std::string(test.param) == ">&-" ? "Closed" : "Full";
                         });

} // namespace
} // namespace voxwatch
