#include "x_session.hpp"

#include <stdexcept>
#include <thread>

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

XServer::XServer(const std::string& screen) {
    std::filesystem::create_directories(dir_.path() / "runtime");
    Streams streams;
    streams.pipeStderr = false;
    // -displayfd 1: the server writes the display number it chose to stdout once it is ready.
    server_ =
        std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten",
                                                         "tcp", "-noreset", "-screen", "0", screen},
                                environmentWith({}), streams, dir_.path().string());
    auto number = server_->readLine(10s);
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
        10s);
    if (!announced) {
        throw std::runtime_error("openbox did not start on " + server.display());
    }
}

bool haveXTools() {
    return onPath("Xvfb") && onPath("openbox") && onPath("xprop");
}

} // namespace testsupport
