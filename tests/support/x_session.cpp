#include "x_session.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

bool waitUntil(const std::function<bool()>& probe, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (probe()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

XServer::XServer(const std::string& screen, const std::vector<std::string>& options)
    : XServer(std::vector<std::string>{screen}, options) {}

XServer::XServer(const std::vector<std::string>& screens, const std::vector<std::string>& options) {
    // Private to its owner: i3 keeps its sockets there.
    std::filesystem::create_directories(dir_.path() / "runtime");
    std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
    Streams streams;
    streams.pipeStderr = false;
    // -displayfd 1: the server writes the display number it chose to stdout once it is ready.
    std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        argv.insert(argv.end(), {"-screen", std::to_string(i), screens[i]});
    }
    argv.insert(argv.end(), options.begin(), options.end());
    server_ = std::make_unique<Child>(argv, environmentWith({}), streams, dir_.path().string());
    auto number = server_->readLine(30s);
    if (!number || number->empty()) {
        throw std::runtime_error("Xvfb did not report a display");
    }
    display_ = ":" + *number;
}

Environment XServer::env() const {
    return environmentWith({{"DISPLAY", display_},
                            {"XAUTHORITY", ""},
                            {"HOME", dir_.path().string()},
                            {"XDG_RUNTIME_DIR", (dir_.path() / "runtime").string()},
                            {"XDG_CONFIG_HOME", (dir_.path() / "config").string()}});
}

namespace {

// The windows the manager says it manages (_NET_CLIENT_LIST), as xprop prints their ids.
std::vector<std::string> managedWindows(const Environment& env) {
    auto r = run({"xprop", "-root", "_NET_CLIENT_LIST"}, env, 5s);
    std::vector<std::string> ids;
    auto list = r.out.find('#');
    if (!r.exitedWith(0) || list == std::string::npos) {
        return ids;
    }
    std::istringstream items(r.out.substr(list + 1));
    std::string id;
    while (std::getline(items, id, ',')) {
        id.erase(std::remove_if(id.begin(), id.end(), [](char c) { return c == ' ' || c == '\n'; }),
                 id.end());
        if (!id.empty()) {
            ids.push_back(id);
        }
    }
    return ids;
}

// The managed window whose WM_CLASS instance is `instance`, if there is one.
std::optional<std::string> managedWindowOf(const Environment& env, const std::string& instance) {
    for (const auto& id : managedWindows(env)) {
        auto r = run({"xprop", "-id", id, "WM_CLASS"}, env, 5s);
        if (r.out.find("\"" + instance + "\"") != std::string::npos) {
            return id;
        }
    }
    return std::nullopt;
}

// A window manager announces itself a moment before it takes new windows, and a window mapped
// in that moment stays unmanaged. So a throwaway window (xmessage's, which declines the input
// focus and so never becomes the active window) is mapped until one is managed; each one that
// is passed over is replaced by a fresh one. The managed one is closed again, and this returns
// once the manager has let it go.
bool awaitManagement(const Environment& env) {
    const auto instance = "window-manager-probe-" + std::to_string(::getpid());
    Streams quiet;
    quiet.pipeStdout = false;
    quiet.pipeStderr = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        Child probe({"xmessage", "-name", instance, "-xrm", "*input: false", "-geometry", "1x1+0+0",
                     "probe"},
                    env, quiet);
        std::optional<std::string> managed;
        waitUntil(
            [&] {
                managed = managedWindowOf(env, instance);
                return managed.has_value();
            },
            2s);
        probe.stop();
        if (managed) {
            return waitUntil(
                [&] {
                    auto ids = managedWindows(env);
                    return std::find(ids.begin(), ids.end(), *managed) == ids.end();
                },
                5s);
        }
    }
    return false;
}

} // namespace

std::string nameOf(Manager manager) {
    switch (manager) {
    case Manager::openbox:
        return "openbox";
    case Manager::fluxbox:
        return "fluxbox";
    case Manager::icewm:
        return "icewm";
    case Manager::i3:
        return "i3";
    case Manager::xfwm4:
        return "xfwm4";
    }
    return "?";
}

namespace {

Streams quietStreams() {
    Streams quiet;
    quiet.pipeStdout = false;
    quiet.pipeStderr = false;
    return quiet;
}

// i3 reads no configuration of the user's: one without a bar, and without focus following the
// pointer (the first line tells i3 the configuration's version).
std::string i3Configuration(const XServer& server) {
    auto path = server.home() / "i3.config";
    std::ofstream out(path);
    out << "# i3 config file (v4)\nfont pango:monospace 8\nfocus_follows_mouse no\n";
    return path.string();
}

// fluxbox restores the wallpaper at start with fbsetbg, which, finding no program to set one
// with, pops up an xmessage window saying so, seconds later, that takes the focus from the
// test's windows (and outlives the test). This fluxbox finds a fbsetbg that does nothing first
// on its PATH.
Environment withoutWallpaperSetter(const XServer& server, Environment env) {
    auto bin = server.home() / "fluxbox-bin";
    std::filesystem::create_directories(bin);
    auto script = bin / "fbsetbg";
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    auto path = env.find("PATH");
    env["PATH"] = bin.string() + (path != env.end() ? ":" + path->second : std::string());
    return env;
}

// xfconfd's place differs between architectures.
std::string xfconfdPath() {
    for (const auto& lib : std::filesystem::directory_iterator("/usr/lib")) {
        auto path = lib.path() / "xfce4" / "xfconf" / "xfconfd";
        if (std::filesystem::exists(path)) {
            return path.string();
        }
    }
    throw std::runtime_error("xfconfd not found (package xfconf)");
}

} // namespace

WindowManager::WindowManager(const XServer& server, Manager manager) : manager_(manager) {
    auto env = server.env();
    std::vector<std::string> argv;
    switch (manager) {
    case Manager::openbox:
        argv = {"openbox", "--sm-disable"};
        break;
    case Manager::fluxbox:
        argv = {"fluxbox"};
        env = withoutWallpaperSetter(server, env);
        break;
    case Manager::icewm:
        argv = {"icewm"};
        break;
    case Manager::i3:
        argv = {"i3", "-c", i3Configuration(server)};
        break;
    case Manager::xfwm4: {
        // xfwm4 reads its settings from xfconfd over the session bus, and ends without them.
        // xfconfd is started here rather than by the bus, which would leave it to pid 1.
        auto bus = server.home() / "bus";
        helpers_.push_back(std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + bus.string()},
            env, quietStreams()));
        if (!waitUntil([&] { return std::filesystem::exists(bus); }, 30s)) {
            throw std::runtime_error("the session bus did not start");
        }
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus.string();
        env["NO_AT_BRIDGE"] = "1";
        helpers_.push_back(
            std::make_unique<Child>(std::vector<std::string>{xfconfdPath()}, env, quietStreams()));
        argv = {"xfwm4", "--compositor=off", "--sm-client-disable"};
        break;
    }
    }
    wm_ = std::make_unique<Child>(argv, env, quietStreams());
    bool announced = waitUntil(
        [&] {
            auto r = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, server.env(), 5s);
            return r.exitedWith(0) && r.out.find("window id") != std::string::npos;
        },
        60s);
    if (!announced) {
        throw std::runtime_error(nameOf(manager) + " did not start on " + server.display());
    }
    if (!awaitManagement(server.env())) {
        throw std::runtime_error(nameOf(manager) + " on " + server.display() +
                                 " does not manage windows");
    }
}

WindowManager::~WindowManager() {
    // fluxbox can deadlock in its SIGTERM handler (on Xlib's lock); it is killed at once.
    if (manager_ == Manager::fluxbox) {
        wm_->stop(0ms);
    }
    wm_.reset();
    while (!helpers_.empty()) {
        helpers_.pop_back();
    }
}

} // namespace testsupport
