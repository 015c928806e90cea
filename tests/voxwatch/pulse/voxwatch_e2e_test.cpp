// voxwatch run as it ships, against a private PulseAudio server, a socket that never
// answers, and no server at all.

#include "process.hpp"
#include "pulse_server.hpp"
#include "temp_dir.hpp"
#include "x_session.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::PulseServer;
using testsupport::Child;
using testsupport::Environment;
using testsupport::RunResult;

RunResult runVoxwatch(const Environment& env, std::chrono::milliseconds timeout = 10s) {
    return testsupport::run({VOXWATCH_PATH}, env, timeout);
}

// The program's whole output contract: one digit and a line feed on stdout, nothing on
// stderr, exit status 0.
void expectAnswer(const RunResult& result, const std::string& digit) {
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedWith(0)) << "wait status " << result.status;
    EXPECT_EQ(result.out, digit + "\n");
    EXPECT_EQ(result.err, "");
}

// The number of recording streams the server lists, asked with its own client.
int recordingStreams(const Environment& env) {
    const RunResult listed = testsupport::run({"pactl", "list", "short", "source-outputs"}, env);
    int lines = 0;
    for (char c : listed.out) {
        lines += c == '\n' ? 1 : 0;
    }
    return listed.exitedWith(0) ? lines : -1;
}

Child record(const std::string& device, const Environment& env) {
    return Child({"parecord", "--device=" + device, "/dev/null"}, env,
                 testsupport::Streams{false, false, {}});
}

class AgainstPulseServer : public ::testing::Test {
protected:
    // Starts `recorder` and waits until the server lists its stream.
    void waitForStream() {
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return recordingStreams(server.env()) == 1; }, 10s))
            << "the recording stream never appeared";
    }

    PulseServer server;
};

TEST_F(AgainstPulseServer, IdleServerGivesZero) {
    expectAnswer(runVoxwatch(server.env()), "0");
}

TEST_F(AgainstPulseServer, RecordingTheNullSourceGivesOneUntilItStops) {
    Child recorder = record("nullmic", server.env());
    waitForStream();
    expectAnswer(runVoxwatch(server.env()), "1");

    recorder.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recordingStreams(server.env()) == 0; }, 10s));
    expectAnswer(runVoxwatch(server.env()), "0");
}

TEST_F(AgainstPulseServer, RecordingTheSinkMonitorGivesZero) {
    Child recorder = record("nullsink.monitor", server.env());
    waitForStream();
    expectAnswer(runVoxwatch(server.env()), "0");
}

TEST_F(AgainstPulseServer, StreamStartedCorkedGivesZeroUntilUncorked) {
    Child recorder({CORKED_RECORDER_PATH, "nullmic"}, server.env());
    ASSERT_EQ(recorder.readLine(10s), "corked");
    ASSERT_EQ(recordingStreams(server.env()), 1);
    expectAnswer(runVoxwatch(server.env()), "0");

    // The same stream counts once it records.
    recorder.signal(SIGUSR1);
    ASSERT_EQ(recorder.readLine(10s), "uncorked");
    expectAnswer(runVoxwatch(server.env()), "1");
}

// A Unix socket that accepts every connection and never writes a byte.
class SilentSocket {
public:
    explicit SilentSocket(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        if (fd_ < 0 || name.size() >= sizeof address.sun_path) {
            throw std::runtime_error("cannot make a socket at " + name);
        }
        name.copy(address.sun_path, name.size());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0) {
            throw std::runtime_error("cannot listen at " + name);
        }
        acceptor_ = std::thread([this] { acceptAll(); });
    }
    ~SilentSocket() {
        stop_ = true;
        acceptor_.join();
        for (int fd : accepted_) {
            ::close(fd);
        }
        ::close(fd_);
    }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    int acceptedCount() const { return accepted_count_; }

private:
    void acceptAll() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    accepted_.push_back(client);
                    ++accepted_count_;
                }
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_count_{0};
    std::vector<int> accepted_;
    std::thread acceptor_;
};

TEST(SilentServer, SocketThatNeverAnswersGivesZeroWithinTwoSeconds) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "run");
    SilentSocket silent(dir.path() / "s");
    Environment env = testing_support::noServerEnv(dir.path() / "home", dir.path() / "run");
    env["PULSE_SERVER"] = "unix:" + (dir.path() / "s").string();

    // The program has to give up on the server by itself, well before the run is cut off.
    expectAnswer(runVoxwatch(env, 2s), "0");
    EXPECT_GE(silent.acceptedCount(), 1) << "the program never connected";
}

// Whether any process on the machine runs with `runtime` in its environment, as a server
// started on behalf of a client there would.
bool anyProcessUses(const fs::path& runtime) {
    const std::string needle = "XDG_RUNTIME_DIR=" + runtime.string();
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::ifstream environ(it->path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == needle) {
                return true;
            }
        }
    }
    return false;
}

// A client environment in which the client library would start a server of its own: a
// private client.conf that turns autospawn on, and, since the library never autospawns for
// root, an unprivileged user to run as.
class NoServer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        for (const fs::path& folder : {home(), runtime()}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all);
        }
        std::ofstream(dir.path() / "client.conf") << "autospawn = yes\n";
        fs::copy_file(VOXWATCH_PATH, program());
        if (::geteuid() == 0) {
            for (const fs::path& path :
                 {dir.path() / "client.conf", program(), home(), runtime()}) {
                ASSERT_EQ(::chown(path.c_str(), nobody, nogroup), 0) << path;
            }
        }
        env = testing_support::noServerEnv(home(), runtime());
        env["PULSE_CLIENTCONFIG"] = (dir.path() / "client.conf").string();
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path runtime() const { return dir.path() / "run"; }
    fs::path program() const { return dir.path() / "voxwatch"; }

    // `argv` as the unprivileged user.
    std::vector<std::string> unprivileged(std::vector<std::string> argv) const {
        if (::geteuid() != 0) {
            return argv;
        }
        std::vector<std::string> wrapped{"setpriv", "--reuid=" + std::to_string(nobody),
                                         "--regid=" + std::to_string(nogroup), "--clear-groups"};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    bool serverSocketThere() const { return fs::exists(runtime() / "pulse" / "native"); }

    // Stops a server started on a client's behalf, by the id it wrote next to its socket;
    // that id, or 0 when there is none.
    pid_t stopSpawnedServer() const {
        std::ifstream pidFile(runtime() / "pulse" / "pid");
        pid_t server = 0;
        if (!(pidFile >> server) || server <= 0) {
            return 0;
        }
        ::kill(server, SIGTERM);
        testsupport::waitUntil([&] { return ::kill(server, 0) != 0; }, 5s);
        return server;
    }

    void TearDown() override { stopSpawnedServer(); }

    static constexpr uid_t nobody = 65534;
    static constexpr gid_t nogroup = 65534;
    testsupport::TempDir dir;
    Environment env;
};

TEST_F(NoServer, GivesZeroAndStartsNone) {
    expectAnswer(testsupport::run(unprivileged({program().string()}), env), "0");

    // A server started on the program's behalf would have made its socket in the private
    // runtime folder, and would still be running with that folder in its environment.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(serverSocketThere());
    EXPECT_FALSE(anyProcessUses(runtime()));
}

TEST_F(NoServer, TheSameSetUpDoesStartAServerForAClientThatAllowsIt) {
    // pactl connects with autospawn allowed: the check above would see a server it started.
    testsupport::run(unprivileged({"pactl", "info"}), env, 20s);
    EXPECT_TRUE(testsupport::waitUntil([&] { return serverSocketThere(); }, 10s))
        << "autospawn does not happen here, so the no-server check proves nothing";
    EXPECT_GT(stopSpawnedServer(), 0);
}

} // namespace
} // namespace voxwatch
