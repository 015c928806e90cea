// voxwatch's bounds, end to end: whatever a sound server, a file or the environment does, the
// program ends with status 0 and one line, promptly, and writes nothing to the user's folders.
//
// - Servers of the test's own that stay silent, stall, trickle, flood or lie; a flood of
//   recording streams from as many clients, or on as many sources, still gets the right
//   answer.
// - The client library's files as FIFOs (the cookie, client.conf), a client.conf that includes
//   itself, and, in a session over ssh, an X display that is silent, one that answers only once,
//   and an X authority file that is a FIFO. Where the common path can avoid the wait, the answer
//   is the recording server's "1", which the deadline (that only ever says "0") cannot give.
// - Homes, runtime folders and temporary folders checked afterwards for anything made or
//   changed: a missing cookie, no runtime folder, a relative one, folders of other modes.

#include "fake_pulse_server.hpp"
#include "process.hpp"
#include "pulse_server.hpp"
#include "socket_proxy.hpp"
#include "tagged_bytes.hpp"
#include "temp_dir.hpp"
#include "x_session.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;
namespace t = pulse::fixture;
using namespace std::chrono_literals;
using testing_support::FakePulseServer;
using testing_support::Listing;
using testing_support::Peer;
using Bytes = pulse::fixture::Bytes;
using testsupport::Environment;
using testsupport::RunResult;

// Well above the program's own end (1.4 s at the latest): a run cut off here hung.
constexpr auto hangBound = 2500ms;

// What is wrong with a run that had to answer `digit`; empty when nothing is.
std::string faultsOf(const RunResult& result, const std::string& digit) {
    std::string faults;
    if (result.timedOut) {
        faults += " still running after the hang bound;";
    } else if (!result.exitedWith(0)) {
        faults += " wait status " + std::to_string(result.status) + ";";
    }
    if (result.out != digit + "\n") {
        faults += " output '" + result.out + "';";
    }
    if (!result.err.empty()) {
        faults += " stderr '" + result.err + "';";
    }
    return faults;
}

RunResult runVoxwatch(const Environment& env, const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.emplace_back(VOXWATCH_PATH);
    return testsupport::run(argv, env, hangBound);
}

// Writes `text` to a new file at `path`, making its folders.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    if (!(file << text)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void makeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make a FIFO at " + path.string());
    }
}

// A private home, temporary folder and runtime folder for the runs of one case, none of the
// user's own sound settings, and nothing to find a server through.
class Private {
public:
    Private() {
        for (const fs::path& folder : {home(), tmp(), runtime(), work()}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all);
        }
        env = testing_support::noServerEnv(home(), runtime());
        for (const char* name : {"SSH_CONNECTION", "XAUTHORITY", "XDG_CONFIG_HOME"}) {
            env.erase(name);
        }
        env["TMPDIR"] = tmp().string();
    }
    fs::path home() const { return dir_.path() / "home"; }
    fs::path tmp() const { return dir_.path() / "tmp"; }
    fs::path runtime() const { return dir_.path() / "run"; }
    fs::path work() const { return dir_.path() / "work"; }
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    Environment env;

private:
    testsupport::TempDir dir_;
};

// Every entry under `root` with its type, mode, owner, size and times (a change of mode or
// owner changes the last), links not followed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    const auto describe = [&](const fs::path& path) {
        struct stat s {};
        if (::lstat(path.c_str(), &s) == 0) {
            std::ostringstream line;
            line << std::oct << s.st_mode << std::dec << " uid " << s.st_uid << " size "
                 << s.st_size << " mtime " << s.st_mtim.tv_sec << "." << s.st_mtim.tv_nsec
                 << " ctime " << s.st_ctim.tv_sec << "." << s.st_ctim.tv_nsec;
            entries[path.string()] = line.str();
        }
    };
    describe(root);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        describe(it->path());
    }
    return entries;
}

// What appeared, went or changed between two snapshots.
std::string differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::string found;
    for (const auto& [path, entry] : after) {
        const auto was = before.find(path);
        if (was == before.end()) {
            found += " made " + path + ";";
        } else if (was->second != entry) {
            found += " changed " + path + " (" + was->second + " -> " + entry + ");";
        }
    }
    for (const auto& [path, entry] : before) {
        if (!after.contains(path)) {
            found += " removed " + path + ";";
        }
    }
    return found;
}

// One private PulseAudio server with a live recording of its microphone for the whole suite:
// its answer is "1".
class Recording : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<testing_support::PulseServer>();
        recorder_ = std::make_unique<testsupport::Child>(
            std::vector<std::string>{"parecord", "--device=nullmic", "/dev/null"}, server_->env(),
            testsupport::Streams{false, false, {}});
        const bool recording = testsupport::waitUntil(
            [] {
                const RunResult listed =
                    testsupport::run({"pactl", "list", "short", "source-outputs"}, server_->env());
                return listed.exitedWith(0) && listed.out.find("\t") != std::string::npos;
            },
            10s);
        if (!recording) {
            throw std::runtime_error("the recording stream never appeared");
        }
    }
    static void TearDownTestSuite() {
        recorder_.reset();
        server_.reset();
    }

    static std::string socket() { return "unix:" + server_->socket().string(); }
    // A list, whose first entry is not there: the program leaves it to the client library.
    static std::string throughLibrary() { return "unix:/nonexistent/socket " + socket(); }

    static std::unique_ptr<testing_support::PulseServer> server_;
    static std::unique_ptr<testsupport::Child> recorder_;
};

std::unique_ptr<testing_support::PulseServer> Recording::server_;
std::unique_ptr<testsupport::Child> Recording::recorder_;

// --- Servers that stay silent, stall, trickle, flood or lie ---------------------------------

Bytes liveStreams() {
    return t::sourceOutput(1, 7, 3, false);
}

struct HangCase {
    std::string name;
    testing_support::Script script;
    bool throughLibrary = false;
};

std::vector<HangCase> hangCases() {
    using testing_support::afterHandshake;
    const auto silent = [](Peer& peer) {
        peer.holdOn();
    };
    // A header announcing a frame of 1000 bytes, and 10 of them.
    const auto stall = afterHandshake([](Peer& peer) {
        peer.send(t::join({t::be32(1000), t::be32(0xFFFFFFFF), t::be32(0), t::be32(0), t::be32(0),
                           Bytes(10, 0)}));
    });
    // A frame as long as any is taken, one byte every 20 ms.
    const auto trickle = afterHandshake([](Peer& peer) {
        const Bytes header =
            t::join({t::be32(16u << 20), t::be32(0xFFFFFFFF), t::be32(0), t::be32(0), t::be32(0)});
        for (std::uint8_t byte : header) {
            if (!peer.send({byte})) {
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        while (!peer.stopping() && peer.send({'L'})) {
            std::this_thread::sleep_for(20ms);
        }
    });
    // Frames as long as any is taken, full of nothing, as fast as the program reads them.
    const auto flood = afterHandshake([](Peer& peer) {
        const Bytes chunk(1 << 16, 0);
        const Bytes header =
            t::join({t::be32(16u << 20), t::be32(0xFFFFFFFF), t::be32(0), t::be32(0), t::be32(0)});
        while (peer.send(header)) {
            for (int i = 0; i < 256 && peer.send(chunk); ++i) {
            }
        }
    });
    // A live stream whose source is never described.
    const auto neverDescribes = afterHandshake([](Peer& peer) {
        if (const auto request = peer.next()) {
            peer.send(t::frame(t::reply(request->tag, liveStreams())));
        }
    });
    // A list that claims a stream and then breaks off inside it, the rest never coming.
    const auto liesAboutItsLength = afterHandshake([](Peer& peer) {
        if (const auto request = peer.next()) {
            Bytes reply = t::frame(t::reply(request->tag, liveStreams()));
            reply[3] = static_cast<std::uint8_t>(reply[3] + 40); // 40 bytes more than sent
            peer.send(reply);
        }
    });
    std::vector<HangCase> cases;
    for (const bool library : {false, true}) {
        const std::string route = library ? "ThroughTheLibrary" : "";
        cases.push_back({"Silent" + route, silent, library});
        cases.push_back({"StallsInAFrame" + route, stall, library});
        cases.push_back({"Trickles" + route, trickle, library});
        cases.push_back({"Floods" + route, flood, library});
        cases.push_back({"NeverDescribesTheSource" + route, neverDescribes, library});
        cases.push_back({"LiesAboutALength" + route, liesAboutItsLength, library});
    }
    return cases;
}

// All at once: each run takes about as long as the program waits, so one at a time they would
// add up.
TEST(Servers, ThatStaySilentStallTrickleFloodOrLieGiveZeroPromptly) {
    const std::vector<HangCase> cases = hangCases();
    std::vector<std::unique_ptr<Private>> setups;
    std::vector<std::unique_ptr<FakePulseServer>> servers;
    std::vector<std::future<RunResult>> runs;
    for (const HangCase& c : cases) {
        setups.push_back(std::make_unique<Private>());
        servers.push_back(std::make_unique<FakePulseServer>(setups.back()->path("s"), c.script));
        Environment env = setups.back()->env;
        env["PULSE_SERVER"] = c.throughLibrary ? "unix:" + setups.back()->path("none").string() +
                                                     " " + servers.back()->address()
                                               : servers.back()->address();
        runs.push_back(std::async(std::launch::async, [env] { return runVoxwatch(env); }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(faultsOf(runs[i].get(), "0"), "") << cases[i].name;
        EXPECT_GE(servers[i]->connections(), 1) << cases[i].name << ": never connected";
    }
}

// A reply of that many streams, each from a client of its own: the one that records the
// microphone (source 1) comes last, and the rest record monitors or are corked.
Listing manyClients(std::uint32_t count) {
    Listing listing;
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        t::append(listing.streams, t::sourceOutput(i, 1000 + i, last ? 1 : 2, !last && i % 2));
    }
    listing.sources = {{1, t::source(35, 1, t::none)}, {2, t::source(35, 2, 0)}};
    return listing;
}

// That many streams from clients of their own, each on a source of its own, every source a
// monitor but the last.
Listing manySources(std::uint32_t count) {
    Listing listing;
    for (std::uint32_t i = 0; i < count; ++i) {
        t::append(listing.streams, t::sourceOutput(i, 1000 + i, 10 + i, false));
        listing.sources.emplace_back(10 + i, t::source(35, 10 + i, i + 1 == count ? t::none : 0));
    }
    return listing;
}

struct FloodCase {
    std::string name;
    Listing listing;
    std::string answer;
};

TEST(Servers, AFloodOfStreamsClientsAndSourcesIsAnsweredRightOnBothRoutes) {
    // Sizes the sanitizer build also answers well within its deadline; the benchmark
    // (tools/bench/voxwatch-flood) times 100,000.
    const std::vector<FloodCase> cases{
        {"20,000 clients", manyClients(20000), "1"},
        {"10,000 sources", manySources(10000), "1"},
    };
    for (const FloodCase& c : cases) {
        Private setup;
        FakePulseServer server(setup.path("s"), testing_support::answering(c.listing));
        for (const bool library : {false, true}) {
            Environment env = setup.env;
            env["PULSE_SERVER"] =
                library ? "unix:" + setup.path("none").string() + " " + server.address()
                        : server.address();
            EXPECT_EQ(faultsOf(runVoxwatch(env), c.answer), "")
                << c.name << (library ? " through the library" : "");
        }
    }
}

// --- The client library's files and the X display ------------------------------------------

struct FileCase {
    std::string name;
    std::function<void(Private&, Environment&)> arrange;
};

// Each case arranges a file the client library would wait on forever; the server is named
// by a list, so the library is used (or, for the cookies, by its socket alone, so the program
// asks it directly: the same files are read on both routes).
class LibraryFiles : public Recording {};

TEST_F(LibraryFiles, AFifoOrAnEndlessIncludeNeverHoldsTheAnswerBack) {
    const std::vector<FileCase> cases{
        {"PULSE_COOKIE a FIFO",
         [](Private& p, Environment& env) {
             makeFifo(p.path("cookie"));
             env["PULSE_COOKIE"] = p.path("cookie").string();
         }},
        {"the user's cookie a FIFO",
         [](Private& p, Environment&) {
             makeFifo(p.home() / ".config/pulse/cookie");
         }},
        {"the cookie of XDG_CONFIG_HOME a FIFO",
         [](Private& p, Environment& env) {
             makeFifo(p.path("config/pulse/cookie"));
             env["XDG_CONFIG_HOME"] = p.path("config").string();
         }},
        {"PULSE_CLIENTCONFIG a FIFO",
         [](Private& p, Environment& env) {
             makeFifo(p.path("client.conf"));
             env["PULSE_CLIENTCONFIG"] = p.path("client.conf").string();
         }},
        {"the user's client.conf a FIFO",
         [](Private& p, Environment&) {
             makeFifo(p.home() / ".config/pulse/client.conf");
         }},
        {"client.conf including a FIFO",
         [](Private& p, Environment&) {
             makeFifo(p.home() / ".config/pulse/fifo.conf");
             writeFile(p.home() / ".config/pulse/client.conf", ".include fifo.conf\n");
         }},
        {"a FIFO in client.conf.d",
         [](Private& p, Environment&) {
             makeFifo(p.home() / ".config/pulse/client.conf.d/x.conf");
             writeFile(p.home() / ".config/pulse/client.conf", "autospawn = no\n");
         }},
        {"client.conf's cookie-file a FIFO",
         [](Private& p, Environment&) {
             makeFifo(p.path("cookie"));
             writeFile(p.home() / ".config/pulse/client.conf",
                       std::string("cookie-file = ") + p.path("cookie").string() + "\n");
         }},
        {"client.conf including itself",
         [](Private& p, Environment&) {
             fs::create_directories(p.home() / ".config/pulse");
             writeFile(p.home() / ".config/pulse/client.conf",
                       "autospawn = no\n.include client.conf\n");
         }},
        {"PULSE_CLIENTCONFIG /dev/zero",
         [](Private&, Environment& env) {
             env["PULSE_CLIENTCONFIG"] = "/dev/zero";
         }},
    };
    for (const FileCase& c : cases) {
        for (const bool library : {true, false}) {
            Private setup;
            setup.env["PULSE_SERVER"] = library ? throughLibrary() : socket();
            c.arrange(setup, setup.env);
            EXPECT_EQ(faultsOf(runVoxwatch(setup.env), "1"), "")
                << c.name << (library ? ", a list of servers" : ", one socket");
        }
    }
}

// A display at a free number whose socket the test serves with `script`.
class FakeDisplay {
public:
    explicit FakeDisplay(testing_support::Script script)
        : server_(reserved_.socketPath(), std::move(script)) {}
    const std::string& display() const { return reserved_.display(); }
    int connections() const { return server_.connections(); }

private:
    testsupport::ReservedDisplay reserved_;
    FakePulseServer server_;
};

class OverSsh : public Recording {
protected:
    static Environment sshSession(const Private& setup, const std::string& display) {
        Environment env = setup.env;
        env["SSH_CONNECTION"] = "192.0.2.1 50000 192.0.2.2 22";
        env["DISPLAY"] = display;
        return env;
    }
};

TEST_F(OverSsh, ASilentDisplayIsLeftAsideAndTheServerStillAnswers) {
    FakeDisplay silent([](Peer& peer) { peer.holdOn(); });
    Private setup;
    Environment env = sshSession(setup, silent.display());
    env["PULSE_SERVER"] = socket();
    EXPECT_EQ(faultsOf(runVoxwatch(env), "1"), "");
    EXPECT_GE(silent.connections(), 1) << "the display was never tried";
}

// The display answers the program's first look and then never again: the library's own
// connection waits inside the library, where only the deadline ends it; with the deadline's
// signal blocked and ignored by the parent too.
TEST_F(OverSsh, ADisplayThatAnswersOnlyOnceIsEndedByTheDeadline) {
    struct Once {
        std::atomic<int> seen{0};
        FakeDisplay display{[this](Peer& peer) {
            if (seen++ == 0) {
                peer.send({0}); // a refusal, but an answer
            }
            peer.holdOn();
        }};
        Private setup;
    };
    // Side by side, the two runs last one deadline together.
    std::vector<std::unique_ptr<Once>> displays;
    std::vector<std::future<RunResult>> runs;
    for (const bool masked : {false, true}) {
        displays.push_back(std::make_unique<Once>());
        Environment env = sshSession(displays.back()->setup, displays.back()->display.display());
        env["PULSE_SERVER"] = socket();
        const std::vector<std::string> before =
            masked ? std::vector<std::string>{DEADLINE_PROBE_PATH, "masked"}
                   : std::vector<std::string>{};
        runs.push_back(
            std::async(std::launch::async, [env, before] { return runVoxwatch(env, before); }));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string how = i == 1 ? "with the signal blocked and ignored" : "";
        EXPECT_EQ(faultsOf(runs[i].get(), "0"), "") << how;
        EXPECT_GE(displays[i]->display.connections(), 2)
            << how << ": the library never connected to the display";
    }
}

TEST_F(OverSsh, ARealDisplayIsReadForTheServerAndAnAuthorityFifoLeavesItAside) {
    testsupport::XServer x;
    // The server on the display's root window, as a desktop publishes it.
    ASSERT_TRUE(testsupport::run({"xprop", "-root", "-f", "PULSE_SERVER", "8s", "-set",
                                  "PULSE_SERVER", socket()},
                                 x.env())
                    .exitedWith(0));
    Private setup;
    EXPECT_EQ(faultsOf(runVoxwatch(sshSession(setup, x.display())), "1"), "")
        << "the server named on the display";

    // The X authority file a FIFO: reading it would wait forever, so the display is left
    // aside and the variable's server is asked.
    makeFifo(setup.path("Xauthority"));
    Environment env = sshSession(setup, x.display());
    env["XAUTHORITY"] = setup.path("Xauthority").string();
    env["PULSE_SERVER"] = throughLibrary();
    EXPECT_EQ(faultsOf(runVoxwatch(env), "1"), "") << "XAUTHORITY a FIFO";
}

// The cookies handed to the library keep its order: PULSE_COOKIE's, then the one the display
// names, then client.conf's cookie-file, then the user's cookie files.
TEST_F(OverSsh, TheCookiesAreSentInTheLibrarysOrder) {
    std::mutex lock;
    std::vector<Bytes> cookies;
    Private setup;
    FakePulseServer server(setup.path("s"), [&](Peer& peer) {
        if (const auto request = peer.next();
            request && request->command == testing_support::command::auth) {
            // Command, tag, version (five bytes each), then the cookie's tag and length.
            const Bytes cookie(request->payload.begin() + 20, request->payload.end());
            const std::lock_guard<std::mutex> guard(lock);
            cookies.push_back(cookie);
            peer.send(t::frame(t::errorReply(request->tag, 1)));
        }
    });
    testsupport::XServer x;
    const auto setRoot = [&](const std::string& name, const std::string& value) {
        return testsupport::run({"xprop", "-root", "-f", name, "8s", "-set", name, value}, x.env())
            .exitedWith(0);
    };
    ASSERT_TRUE(setRoot("PULSE_SERVER", server.address()));
    ASSERT_TRUE(setRoot("PULSE_COOKIE", std::string(512, 'a'))); // 256 bytes of 0xAA
    const auto cookieFile = [&](const fs::path& path, std::uint8_t fill) {
        writeFile(path, std::string(256, static_cast<char>(fill)));
        return path.string();
    };
    cookieFile(setup.home() / ".pulse-cookie", 1);
    const std::string conf = cookieFile(setup.path("conf-cookie"), 3);
    writeFile(setup.path("client.conf"), std::string("cookie-file = ") + conf + "\n");

    struct Case {
        std::string name;
        Environment env;
        std::uint8_t sent;
    };
    Environment withVariable = sshSession(setup, x.display());
    withVariable["PULSE_COOKIE"] = cookieFile(setup.path("variable-cookie"), 2);
    Environment withConf = sshSession(setup, x.display());
    withConf["PULSE_CLIENTCONFIG"] = setup.path("client.conf").string();
    std::vector<Case> cases{
        {"the display's before the files'", sshSession(setup, x.display()), 0xAA},
        {"PULSE_COOKIE's before the display's", withVariable, 2},
        {"the display's before cookie-file's", withConf, 0xAA}};
    for (const Case& c : cases) {
        EXPECT_EQ(faultsOf(runVoxwatch(c.env), "0"), "") << c.name;
    }
    ASSERT_TRUE(
        testsupport::run({"xprop", "-root", "-remove", "PULSE_COOKIE"}, x.env()).exitedWith(0));
    cases = {{"without the display's, cookie-file's", withConf, 3},
             {"without the display's, the user's file", sshSession(setup, x.display()), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(faultsOf(runVoxwatch(c.env), "0"), "") << c.name;
    }
    const std::vector<std::uint8_t> expected{0xAA, 2, 0xAA, 3, 1};
    const std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(cookies.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cookies[i], Bytes(256, expected[i])) << "run " << i;
    }
}

// --- Nothing written ---------------------------------------------------------------------

struct WriteCase {
    std::string name;
    std::function<void(Private&, Environment&)> arrange;
    std::string answer;
};

class NothingWritten : public Recording {};

// What the library reads and makes when it is left a server the native client gave up on.
TEST(NothingWrittenEither, WhenTheNativeClientLeavesARefusingServerToTheLibrary) {
    Private setup;
    FakePulseServer refusing(setup.path("s"), [](Peer& peer) {
        while (const auto request = peer.next()) {
            peer.send(t::frame(t::errorReply(request->tag, 1))); // access denied
        }
    });
    setup.env.erase("XDG_RUNTIME_DIR");
    setup.env["PULSE_SERVER"] = refusing.address();
    const auto home = snapshot(setup.home());
    const auto tmp = snapshot(setup.tmp());
    EXPECT_EQ(faultsOf(runVoxwatch(setup.env), "0"), "");
    EXPECT_GE(refusing.connections(), 2) << "the library was not left the server";
    EXPECT_EQ(differences(home, snapshot(setup.home())), "") << "the home";
    EXPECT_EQ(differences(tmp, snapshot(setup.tmp())), "") << "TMPDIR";
}

TEST_F(NothingWritten, InTheHomeTheTemporaryOrTheRuntimeFoldersOrWhereTheProgramRuns) {
    const std::vector<WriteCase> cases{
        {"no runtime folder, a list of servers",
         [](Private&, Environment& env) {
             env.erase("XDG_RUNTIME_DIR");
             env["PULSE_SERVER"] = throughLibrary();
         },
         "1"},
        {"no runtime folder and no server",
         [](Private&, Environment& env) { env.erase("XDG_RUNTIME_DIR"); }, "0"},
        {"a relative runtime folder",
         [](Private&, Environment& env) { env["XDG_RUNTIME_DIR"] = "relative"; }, "0"},
        {"a relative runtime folder that is there",
         [](Private& p, Environment& env) {
             fs::create_directories(p.work() / "relative");
             env["XDG_RUNTIME_DIR"] = "relative";
         },
         "0"},
        {"the runtime folder without its pulse folder, client.conf naming the server",
         [](Private& p, Environment&) {
             fs::create_directories(p.home() / ".config/pulse");
             writeFile(p.home() / ".config/pulse/client.conf",
                       std::string("default-server = ") + throughLibrary() + "\n");
         },
         "1"},
        {"PULSE_RUNTIME_PATH a folder of mode 0755",
         [](Private& p, Environment& env) {
             fs::create_directories(p.runtime() / "pulse");
             fs::permissions(p.runtime() / "pulse", fs::perms(0755));
             env["PULSE_RUNTIME_PATH"] = (p.runtime() / "pulse").string();
         },
         "0"},
        {"PULSE_RUNTIME_PATH missing",
         [](Private& p, Environment& env) {
             env["PULSE_RUNTIME_PATH"] = (p.runtime() / "none").string();
         },
         "0"},
        {"PULSE_COOKIE missing, in a folder that is missing",
         [](Private& p, Environment& env) {
             env["PULSE_COOKIE"] = (p.home() / "missing/cookie").string();
             env["PULSE_SERVER"] = throughLibrary();
         },
         "1"},
        {"client.conf's cookie-file missing, its folder of mode 0755",
         [](Private& p, Environment& env) {
             fs::create_directories(p.home() / ".config/pulse");
             fs::permissions(p.home() / ".config/pulse", fs::perms(0755));
             writeFile(p.home() / ".config/pulse/client.conf", "cookie-file = mine\n");
             env["PULSE_SERVER"] = socket();
         },
         "1"},
        {"client.conf asking for the local host too",
         [](Private& p, Environment&) {
             fs::create_directories(p.home() / ".config/pulse");
             writeFile(p.home() / ".config/pulse/client.conf", "auto-connect-localhost = no\n");
         },
         "0"},
    };
    for (const WriteCase& c : cases) {
        Private setup;
        c.arrange(setup, setup.env);
        const auto home = snapshot(setup.home());
        const auto tmp = snapshot(setup.tmp());
        const auto runtime = snapshot(setup.runtime());
        const auto work = snapshot(setup.work());
        const RunResult result = testsupport::run(
            {"sh", "-c", "cd \"$1\" && exec \"$0\"", VOXWATCH_PATH, setup.work().string()},
            setup.env, hangBound);
        EXPECT_EQ(faultsOf(result, c.answer), "") << c.name;
        EXPECT_EQ(differences(home, snapshot(setup.home())), "") << c.name << ": the home";
        EXPECT_EQ(differences(tmp, snapshot(setup.tmp())), "") << c.name << ": TMPDIR";
        EXPECT_EQ(differences(runtime, snapshot(setup.runtime())), "")
            << c.name << ": the runtime folder";
        EXPECT_EQ(differences(work, snapshot(setup.work())), "")
            << c.name << ": the working folder";
    }
}

} // namespace
} // namespace voxwatch
