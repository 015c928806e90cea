#include "pipewire_session.hpp"

#include "x_session.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace voxwatch::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: on a loaded machine the whole session comes up in well under a second.
constexpr auto comingUp = 20s;

void makePrivateFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace

void PipeWireSession::require(bool condition, const std::string& what) const {
    if (!condition) {
        throw std::runtime_error("the private PipeWire session: " + what + logs());
    }
}

testsupport::Environment PipeWireSession::env() const {
    testsupport::Environment changes{{"HOME", (dir_.path() / "home").string()},
                                     {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
                                     {"DBUS_SESSION_BUS_ADDRESS", busAddress_}};
    // Unset (an empty value removes a variable): these would lead PipeWire, WirePlumber or
    // the clients to the user's own configuration, state or servers.
    for (const char* name : {"DISPLAY",
                             "WAYLAND_DISPLAY",
                             "XDG_CONFIG_HOME",
                             "XDG_STATE_HOME",
                             "XDG_DATA_HOME",
                             "XDG_CONFIG_DIRS",
                             "XDG_DATA_DIRS",
                             "PIPEWIRE_RUNTIME_DIR",
                             "PIPEWIRE_REMOTE",
                             "PIPEWIRE_CONFIG_DIR",
                             "PIPEWIRE_CONFIG_NAME",
                             "PIPEWIRE_DEBUG",
                             "WIREPLUMBER_DEBUG",
                             "PULSE_SERVER",
                             "PULSE_SINK",
                             "PULSE_SOURCE",
                             "PULSE_CLIENTCONFIG",
                             "PULSE_RUNTIME_PATH",
                             "PULSE_STATE_PATH",
                             "PULSE_COOKIE",
                             "SSH_CONNECTION"}) {
        changes[name] = "";
    }
    return testsupport::environmentWith(changes);
}

// Each daemon writes what it says to its own log in the private folder, which a failure to
// come up shows. The shell only redirects: the daemon takes its place, with its id.
testsupport::Child& PipeWireSession::start(const std::vector<std::string>& argv) {
    const fs::path log = dir_.path() / (argv.front() + ".log");
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::vector<std::string> shell{"sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    children_.push_back(
        std::make_unique<testsupport::Child>(shell, env(), testsupport::Streams{false, false, fd}));
    ::close(fd);
    return *children_.back();
}

// The end of every daemon's log, for a failure's message.
std::string PipeWireSession::logs() const {
    std::string text;
    for (const char* name : {"pipewire", "wireplumber", "pipewire-pulse"}) {
        std::ifstream log(dir_.path() / (std::string(name) + ".log"));
        const std::string all((std::istreambuf_iterator<char>(log)),
                              std::istreambuf_iterator<char>());
        text += std::string("\n--- ") + name + ":\n" +
                all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
    }
    return text;
}

void PipeWireSession::pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const testsupport::RunResult result = testsupport::run(argv, env(), 10s);
    require(result.exitedWith(0), "pactl " + args.front() + " failed: " + result.err);
}

bool PipeWireSession::hasSource(const std::string& name) const {
    const testsupport::RunResult listed =
        testsupport::run({"pactl", "list", "short", "sources"}, env(), 10s);
    return listed.exitedWith(0) && listed.out.find("\t" + name + "\t") != std::string::npos;
}

PipeWireSession::PipeWireSession() {
    makePrivateFolder(dir_.path() / "home");
    makePrivateFolder(dir_.path() / "run");
    // The bus first, in the foreground so that it is a child of the test: it prints its
    // address once it listens.
    auto bus = std::make_unique<testsupport::Child>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        env(), testsupport::Streams{true, false, {}});
    const std::optional<std::string> address = bus->readLine(comingUp);
    children_.push_back(std::move(bus));
    require(address && !address->empty(), "the session bus gave no address");
    busAddress_ = *address;

    // The session manager and pipewire-pulse give up when the daemon does not answer at once.
    testsupport::Child& daemon = start({"pipewire"});
    const auto clientEnv = env();
    require(testsupport::waitUntil(
                [&] {
                    return daemon.running() &&
                           testsupport::run({"pw-cli", "info", "0"}, clientEnv, 5s).exitedWith(0);
                },
                comingUp),
            "pipewire did not answer");
    // pipewire-pulse makes its folder unless it is there, and gives up when another makes it
    // in between: the client library does, and pactl asks while the server comes up.
    makePrivateFolder(dir_.path() / "run" / "pulse");
    testsupport::Child& manager = start({"wireplumber"});
    testsupport::Child& pulse = start({"pipewire-pulse"});
    require(testsupport::waitUntil(
                [&] {
                    return manager.running() && pulse.running() &&
                           testsupport::run({"pactl", "info"}, clientEnv, 5s).exitedWith(0);
                },
                comingUp),
            "pipewire-pulse did not answer");

    pactl({"load-module", "module-null-sink", "media.class=Audio/Source/Virtual", "sink_name=vmic",
           "channel_map=front-left,front-right"});
    pactl({"load-module", "module-null-sink", "sink_name=nullsink"});
    require(testsupport::waitUntil(
                [&] { return hasSource("vmic") && hasSource("nullsink.monitor"); }, comingUp),
            "the devices did not appear");
    setDefaultSource("vmic");
}

PipeWireSession::~PipeWireSession() {
    // The clients of the bus and of PipeWire go first.
    while (!children_.empty()) {
        children_.back()->stop();
        children_.pop_back();
    }
}

void PipeWireSession::addDuplexNode() {
    const testsupport::RunResult made = testsupport::run(
        {"pw-cli", "create-node", "adapter",
         "{ factory.name=support.null-audio-sink node.name=duplex media.class=Audio/Duplex "
         "object.linger=true audio.position=[FL FR] }"},
        env(), 10s);
    require(made.exitedWith(0), "pw-cli create-node failed: " + made.err);
    require(testsupport::waitUntil([&] { return hasSource("duplex"); }, comingUp),
            "the duplex node did not appear");
}

void PipeWireSession::setDefaultSource(const std::string& source) {
    pactl({"set-default-source", source});
}

} // namespace voxwatch::testing_support
