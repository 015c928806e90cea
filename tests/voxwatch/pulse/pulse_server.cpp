/*
 * Runs a PulseAudio daemon as a child process in a temporary folder and builds the environments
 * that lead clients to it. The constructor makes the private folders, chooses who may connect,
 * launches the daemon and polls it with pactl until it answers. Daemon and clients share the base
 * environment of noServerEnv, which hides the user's own servers; env() then adds the one variable
 * that names this socket. Socket and cookie lie in the temporary folder, which is declared before
 * the child and so outlives it.
 */
#include "pulse_server.hpp"

#include "x_session.hpp"

#include <stdexcept>

namespace voxwatch::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void makePrivateFolder(const fs::path& folder) {
    // The mode of a new folder depends on the umask, so it is set to owner-only afterwards.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

} // namespace

testsupport::Environment noServerEnv(const fs::path& home, const fs::path& runtime) {
    // An empty value removes the variable.
    return testsupport::environmentWith({{"HOME", home.string()},
                                         {"XDG_RUNTIME_DIR", runtime.string()},
                                         {"PULSE_SERVER", ""},
                                         {"PULSE_SINK", ""},
                                         {"PULSE_SOURCE", ""},
                                         {"PULSE_CLIENTCONFIG", ""},
                                         {"PULSE_RUNTIME_PATH", ""},
                                         {"PULSE_STATE_PATH", ""},
                                         {"PULSE_COOKIE", ""},
                                         {"DISPLAY", ""},
                                         {"DBUS_SESSION_BUS_ADDRESS", ""}});
}

PulseServer::PulseServer(Admits admits) {
    const fs::path home = dir_.path() / "home";
    const fs::path runtime = dir_.path() / "run";
    makePrivateFolder(home);
    makePrivateFolder(runtime);
    // The leading space parts this from the socket argument it is appended to.
    std::string access = " auth-anonymous=1";
    if (admits == Admits::ownUserOrCookie) {
        access = " auth-anonymous=0 auth-cookie-enabled=1 auth-cookie=" + cookie().string();
        // Others may pass through the folder to the socket, and see nothing else in it.
        fs::permissions(dir_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    // With -n no default script is loaded, only the modules given here; without daemonizing, the
    // child is the server itself, and the idle time of -1 keeps it up between clients.
    server_ = std::make_unique<testsupport::Child>(
        std::vector<std::string>{
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--disable-shm=yes", "--log-target=stderr", "-L",
            "module-native-protocol-unix socket=" + socket().string() + access, "-L",
            "module-null-sink sink_name=nullsink", "-L", "module-null-source source_name=nullmic"},
        noServerEnv(home, runtime), testsupport::Streams{false, false, {}});
    const auto clientEnv = env();
    const bool answering = testsupport::waitUntil(
        [&] {
            // A daemon that has exited is not asked.
            return server_->running() &&
                   testsupport::run({"pactl", "info"}, clientEnv, 5s).exitedWith(0);
        },
        20s);
    if (!answering) {
        throw std::runtime_error("the private PulseAudio server did not come up");
    }
}

testsupport::Environment PulseServer::env() const {
    auto environment = noServerEnv(dir_.path() / "home", dir_.path() / "run");
    environment["PULSE_SERVER"] = "unix:" + socket().string();
    return environment;
}

} // namespace voxwatch::testing_support
