#include "x_session.hpp"

#include <algorithm>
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

XServer::XServer(const std::string& screen) : XServer(std::vector<std::string>{screen}) {}

XServer::XServer(const std::vector<std::string>& screens) {
    std::filesystem::create_directories(dir_.path() / "runtime");
    Streams streams;
    streams.pipeStderr = false;
    // -displayfd 1: the server writes the display number it chose to stdout once it is ready.
    std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset"};
    for (std::size_t i = 0; i < screens.size(); ++i) {
        argv.insert(argv.end(), {"-screen", std::to_string(i), screens[i]});
    }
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

WindowManager::WindowManager(const XServer& server) {
    Streams quiet;
    quiet.pipeStdout = false;
    quiet.pipeStderr = false;
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, server.env(),
                                  quiet);
    bool announced = waitUntil(
        [&] {
            auto r = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, server.env(), 5s);
            return r.exitedWith(0) && r.out.find("window id") != std::string::npos;
        },
        30s);
    if (!announced) {
        throw std::runtime_error("openbox did not start on " + server.display());
    }
    if (!awaitManagement(server.env())) {
        throw std::runtime_error("openbox on " + server.display() + " does not manage windows");
    }
}

} // namespace testsupport
