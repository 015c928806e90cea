// voxwatch and its native-protocol client against real servers: a private PulseAudio server
// and a private PipeWire session, with recorders of every kind voxwatch must tell apart. On
// each, the program's answer, and what the client read from the server held against what the
// server's own command-line client lists. Also a server that asks who its clients are, and the
// ways left to the client library.

#include "pipewire_session.hpp"
#include "process.hpp"
#include "pulse_server.hpp"
#include "temp_dir.hpp"
#include "text_file.hpp"
#include "x_session.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::PipeWireSession;
using testing_support::PulseServer;
using testsupport::Child;
using testsupport::Environment;
using testsupport::lines;
using testsupport::RunResult;

// One server with what the tests need to know of it.
class Server {
public:
    virtual ~Server() = default;
    virtual Environment env() const = 0;
    virtual std::string mic() const = 0;
    virtual PipeWireSession* pipewire() { return nullptr; }
    std::string monitor() const { return "nullsink.monitor"; }
};

class PulseAudio : public Server {
public:
    Environment env() const override { return server_.env(); }
    std::string mic() const override { return "nullmic"; }

private:
    PulseServer server_;
};

class PipeWire : public Server {
public:
    Environment env() const override { return session_.env(); }
    std::string mic() const override { return "vmic"; }
    PipeWireSession* pipewire() override { return &session_; }

private:
    PipeWireSession session_;
};

std::string runVoxwatch(const Environment& env) {
    const RunResult result = testsupport::run({VOXWATCH_PATH}, env, 10s);
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    EXPECT_EQ(result.err, "");
    return result.out;
}

// The recording streams as pactl lists them, in pulse_answer's form ("stream CLIENT SOURCE
// live|corked"), and the sources that are monitors ("monitor INDEX").
std::vector<std::string> pactlView(const Environment& env) {
    std::vector<std::string> view;
    std::string client, source;
    for (const std::string& line :
         lines(testsupport::run({"pactl", "list", "source-outputs"}, env).out)) {
        const auto value = [&](const std::string& key) {
            const std::string v = line.substr(key.size());
            return v == "n/a" ? std::string("-") : v;
        };
        if (line.rfind("\tClient: ", 0) == 0) {
            client = value("\tClient: ");
        } else if (line.rfind("\tSource: ", 0) == 0) {
            source = value("\tSource: ");
        } else if (line.rfind("\tCorked: ", 0) == 0) {
            view.push_back("stream " + client + " " + source +
                           (line == "\tCorked: yes" ? " corked" : " live"));
        }
    }
    std::string index;
    for (const std::string& line : lines(testsupport::run({"pactl", "list", "sources"}, env).out)) {
        if (line.rfind("Source #", 0) == 0) {
            index = line.substr(8);
        } else if (line.rfind("\tMonitor of Sink: ", 0) == 0 && line != "\tMonitor of Sink: n/a") {
            view.push_back("monitor " + index);
        }
    }
    return view;
}

int streamsListed(const Environment& env) {
    const RunResult listed = testsupport::run({"pactl", "list", "short", "source-outputs"}, env);
    return listed.exitedWith(0) ? static_cast<int>(lines(listed.out).size()) : -1;
}

// The recording streams pactl lists as live.
int liveStreams(const Environment& env) {
    const std::vector<std::string> view = pactlView(env);
    return static_cast<int>(std::count_if(
        view.begin(), view.end(), [](const std::string& l) { return l.ends_with(" live"); }));
}

enum class Kind { pulseAudio, pipeWire };

class AgainstServer : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (GetParam() == Kind::pulseAudio) {
            server = std::make_unique<PulseAudio>();
        } else {
            server = std::make_unique<PipeWire>();
        }
    }

    // Starts a recorder and waits until the server lists one stream more, and, for a recorder
    // that records at once, one more live stream: PipeWire lists a stream as corked until its
    // node runs, a moment after it is there.
    Child& record(const std::vector<std::string>& argv, bool startsCorked = false) {
        const int before = streamsListed(server->env());
        const int liveBefore = liveStreams(server->env());
        recorders.push_back(std::make_unique<Child>(argv, server->env(),
                                                    testsupport::Streams{startsCorked, false, {}}));
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                return streamsListed(server->env()) == before + 1 &&
                       (startsCorked || liveStreams(server->env()) == liveBefore + 1);
            },
            10s))
            << "the recording stream never appeared";
        return *recorders.back();
    }
    Child& parecord(const std::string& device) {
        return record({"parecord", "--device=" + device, "/dev/null"});
    }

    // What voxwatch's client read from the server, against what pactl lists.
    void expectClientReadsAsPactlLists() {
        const std::vector<std::string> answer =
            lines(testsupport::run({PULSE_ANSWER_PATH, "direct"}, server->env()).out);
        ASSERT_FALSE(answer.empty());
        EXPECT_EQ(answer.back(), "answered");
        // The streams, then the monitors among the sources live streams record from.
        std::vector<std::string> expected;
        std::vector<std::string> liveSources;
        for (const std::string& line : pactlView(server->env())) {
            std::istringstream words(line);
            std::string kind, first, second, state;
            words >> kind >> first >> second >> state;
            if (kind == "stream") {
                expected.push_back(line);
                if (state == "live") {
                    liveSources.push_back(second);
                }
            } else if (std::find(liveSources.begin(), liveSources.end(), first) !=
                       liveSources.end()) {
                expected.push_back(line);
            }
        }
        expected.push_back("answered");
        EXPECT_EQ(answer, expected);
    }

    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<Child>> recorders;
};

TEST_P(AgainstServer, IdleGivesZero) {
    EXPECT_EQ(runVoxwatch(server->env()), "0\n");
    expectClientReadsAsPactlLists();
}

TEST_P(AgainstServer, RecordingTheMicGivesOneUntilItStops) {
    parecord(server->mic());
    EXPECT_EQ(runVoxwatch(server->env()), "1\n");
    expectClientReadsAsPactlLists();
    recorders.back()->stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return streamsListed(server->env()) == 0; }, 10s));
    EXPECT_EQ(runVoxwatch(server->env()), "0\n");
}

TEST_P(AgainstServer, RecordingTheMonitorGivesZero) {
    parecord(server->monitor());
    EXPECT_EQ(runVoxwatch(server->env()), "0\n");
    expectClientReadsAsPactlLists();
}

TEST_P(AgainstServer, RecordingTheMonitorAndTheMicGivesOne) {
    parecord(server->monitor());
    parecord(server->mic());
    EXPECT_EQ(runVoxwatch(server->env()), "1\n");
    expectClientReadsAsPactlLists();
}

TEST_P(AgainstServer, CorkedStreamGivesZeroUntilUncorked) {
    Child& recorder = record({CORKED_RECORDER_PATH, server->mic()}, true);
    ASSERT_EQ(recorder.readLine(10s), "corked");
    EXPECT_EQ(runVoxwatch(server->env()), "0\n");
    expectClientReadsAsPactlLists();
    recorder.signal(SIGUSR1);
    ASSERT_EQ(recorder.readLine(10s), "uncorked");
    // The server may list the stream as corked a moment longer than the recorder says.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return testsupport::run({VOXWATCH_PATH}, server->env()).out == "1\n"; }, 10s));
    expectClientReadsAsPactlLists();
}

// The dynamic loader's own account of the libraries the program loads.
std::string librariesLoaded(Environment env) {
    env["LD_DEBUG"] = "files";
    return testsupport::run({VOXWATCH_PATH}, env, 10s).err;
}

TEST_P(AgainstServer, TheClientLibraryIsNotLoaded) {
    parecord(server->mic());
    const std::string loaded = librariesLoaded(server->env());
    EXPECT_NE(loaded.find("libc.so"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("libpulse"), std::string::npos) << loaded;
}

INSTANTIATE_TEST_SUITE_P(Servers, AgainstServer,
                         ::testing::Values(Kind::pulseAudio, Kind::pipeWire), [](const auto& test) {
                             return test.param == Kind::pulseAudio ? "PulseAudio" : "PipeWire";
                         });

class AgainstPipeWire : public AgainstServer {
protected:
    // The index pactl gives the source of that name.
    std::string sourceIndex(const std::string& name) {
        for (const std::string& line :
             lines(testsupport::run({"pactl", "list", "short", "sources"}, server->env()).out)) {
            const std::size_t tab = line.find('\t');
            if (line.find("\t" + name + "\t") == tab) {
                return line.substr(0, tab);
            }
        }
        return "?";
    }
};

// A recording through PipeWire's own protocol, not the PulseAudio one.
TEST_P(AgainstPipeWire, PwRecordGivesOne) {
    record({"pw-record", "--target", server->mic(), "/dev/null"});
    EXPECT_EQ(runVoxwatch(server->env()), "1\n");
    expectClientReadsAsPactlLists();
}

// pipewire-pulse lists an Audio/Duplex node as a sink whose monitor is the node's own source:
// recording that source is recording an input. (Recorders asked for the node by name are
// linked to another source; as the default source it is recorded.)
TEST_P(AgainstPipeWire, RecordingADuplexNodeGivesOne) {
    PipeWireSession& session = *server->pipewire();
    session.addDuplexNode();
    session.setDefaultSource("duplex");
    record({"parecord", "/dev/null"});
    const std::string duplexSource = sourceIndex("duplex");
    const std::vector<std::string> listed = pactlView(server->env());
    ASSERT_FALSE(listed.empty());
    ASSERT_TRUE(listed.front().ends_with(" " + duplexSource + " live")) << listed.front();
    EXPECT_EQ(runVoxwatch(server->env()), "1\n");
    expectClientReadsAsPactlLists();
}

INSTANTIATE_TEST_SUITE_P(Server, AgainstPipeWire, ::testing::Values(Kind::pipeWire),
                         [](const auto&) { return "PipeWire"; });

// What the native client leaves to the client library still works as before: a server list,
// a server named in client.conf, a server that refuses the native client's credentials.
class ThroughTheLibrary : public ::testing::Test {
protected:
    Environment withServer(const std::string& servers) const {
        Environment env = server.env();
        env["PULSE_SERVER"] = servers;
        return env;
    }
    void recordTheMic() {
        recorder = std::make_unique<Child>(
            std::vector<std::string>{"parecord", "--device=nullmic", "/dev/null"}, server.env(),
            testsupport::Streams{false, false, {}});
        ASSERT_TRUE(testsupport::waitUntil([&] { return streamsListed(server.env()) == 1; }, 10s));
    }

    PulseServer server;
    std::unique_ptr<Child> recorder;
};

TEST_F(ThroughTheLibrary, AServerListIsTriedInOrder) {
    recordTheMic();
    const std::string socket = "unix:" + server.socket().string();
    EXPECT_EQ(runVoxwatch(withServer("unix:/nonexistent/s " + socket)), "1\n");
    EXPECT_NE(librariesLoaded(withServer("unix:/nonexistent/s " + socket)).find("libpulse.so"),
              std::string::npos);
    EXPECT_EQ(runVoxwatch(withServer(socket + " tcp:" + std::string(10179, 'h'))), "1\n");
}

TEST_F(ThroughTheLibrary, AServerNamedInClientConf) {
    recordTheMic();
    Environment env = server.env();
    const std::filesystem::path conf =
        std::filesystem::path(env.at("HOME")) / ".config" / "pulse" / "client.conf";
    std::filesystem::create_directories(conf.parent_path());
    std::ofstream(conf) << "default-server = unix:" << server.socket().string() << "\n";
    env.erase("PULSE_SERVER");
    EXPECT_EQ(runVoxwatch(env), "1\n");
}

// A server that lets in its own user and those who show its cookie: voxwatch authenticates
// by its credentials, or by the cookie where the client library would look for one, without
// the library; a client of another user without the cookie is refused on both paths, and the
// answer is that of a server that did not answer.
class Authentication : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::waitUntil([&] { return streamsListed(server.env()) == 1; }, 10s))
            << "the recording stream never appeared";
        // Another user needs a copy of the program it can run, and a home of its own.
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::copy_file(VOXWATCH_PATH, program());
        fs::create_directories(home());
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(home().c_str(), nobody, nogroup), 0);
        }
    }

    fs::path program() const { return dir.path() / "voxwatch"; }
    fs::path home() const { return dir.path() / "home"; }

    // The environment of a client with an empty home of its own and no cookie named.
    Environment clientEnv() const {
        Environment env = server.env();
        env["HOME"] = home().string();
        env["XDG_RUNTIME_DIR"] = home().string();
        return env;
    }

    // A copy of the server's cookie at `path` (in the client's home), for the other user.
    void giveCookie(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        fs::copy_file(server.cookie(), path);
        for (fs::path p = path; p != home(); p = p.parent_path()) {
            ASSERT_EQ(::chown(p.c_str(), nobody, nogroup), 0) << p;
        }
    }

    // The program run as the other user; what it printed, and whether it loaded the library.
    struct Run {
        RunResult result;
        bool libraryLoaded = false;
    };
    Run runAsAnotherUser(Environment env) const {
        const std::vector<std::string> argv{"setpriv", "--reuid=" + std::to_string(nobody),
                                            "--regid=" + std::to_string(nogroup), "--clear-groups",
                                            program().string()};
        Run run{testsupport::run(argv, env, 10s)};
        env["LD_DEBUG"] = "files";
        run.libraryLoaded =
            testsupport::run(argv, env, 10s).err.find("libpulse.so") != std::string::npos;
        return run;
    }

    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;
    PulseServer server{PulseServer::Admits::ownUserOrCookie};
    Child recorder{{"parecord", "--device=nullmic", "/dev/null"},
                   server.env(),
                   testsupport::Streams{false, false, {}}};
    testsupport::TempDir dir;
};

TEST_F(Authentication, ItsOwnUserGetsInByItsCredentials) {
    EXPECT_EQ(runVoxwatch(clientEnv()), "1\n");
    EXPECT_EQ(librariesLoaded(clientEnv()).find("libpulse"), std::string::npos);
}

TEST_F(Authentication, AnotherUserGetsInWithTheCookieWhereTheLibraryWouldLook) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user to run as needs root";
    }
    // Named by PULSE_COOKIE, then in the configuration folder.
    Environment named = clientEnv();
    named["PULSE_COOKIE"] = (home() / "the-cookie").string();
    giveCookie(home() / "the-cookie");
    const Run byVariable = runAsAnotherUser(named);
    EXPECT_EQ(byVariable.result.out, "1\n") << byVariable.result.err;
    EXPECT_FALSE(byVariable.libraryLoaded);

    giveCookie(home() / ".config" / "pulse" / "cookie");
    const Run byFile = runAsAnotherUser(clientEnv());
    EXPECT_EQ(byFile.result.out, "1\n") << byFile.result.err;
    EXPECT_FALSE(byFile.libraryLoaded);
}

TEST_F(Authentication, AnotherUserWithoutTheCookieIsRefusedOnBothPaths) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user to run as needs root";
    }
    const Run refused = runAsAnotherUser(clientEnv());
    EXPECT_TRUE(refused.result.exitedWith(0)) << "wait status " << refused.result.status;
    EXPECT_EQ(refused.result.out, "0\n");
    EXPECT_EQ(refused.result.err, "");
    // Refused by the server, the native client leaves it to the library, which fares no better.
    EXPECT_TRUE(refused.libraryLoaded);
}

// The library aborted on a host name it cannot hand its resolver (10,179 bytes and more):
// no server by that name can be reached, and the answer is the one without a server.
TEST(ServerVariable, AHostNameTooLongForAnyResolverGivesTheAnswerWithoutAServer) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "home");
    std::filesystem::create_directories(dir.path() / "run");
    Environment env = testing_support::noServerEnv(dir.path() / "home", dir.path() / "run");
    for (std::size_t length : {10178u, 10179u, 100000u}) {
        for (const char* prefix : {"", "tcp:", "tcp6:", "{someone}"}) {
            env["PULSE_SERVER"] = std::string(prefix) + std::string(length, 'h');
            EXPECT_EQ(runVoxwatch(env), "0\n") << prefix << length;
        }
    }
}

} // namespace
} // namespace voxwatch
