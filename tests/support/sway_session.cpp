#include "sway_session.hpp"

#include "session_user.hpp"
#include "x_session.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

namespace {

// How long sway may take to start, to answer and to start XWayland's window manager. It takes
// a tenth of a second on an idle machine, seconds on a small, loaded one; only a sway that does
// not work reaches this.
constexpr auto swayPatience = 60s;

// sway writes its session's variables to a file of the folder once it runs its config's
// commands: the socket names are not known before.
void writeConfig(const std::filesystem::path& dir) {
    std::ofstream config(dir / "config");
    config << "output HEADLESS-1 resolution 1280x800\n"
           << "xwayland force\n"
           << "exec printenv SWAYSOCK WAYLAND_DISPLAY DISPLAY >" << (dir / "session.part").string()
           << " && mv " << (dir / "session.part").string() << " " << (dir / "session").string()
           << "\n";
}

// wlroots takes XWayland's display with a lock file holding sway's pid and a socket in
// /tmp/.X11-unix, and removes both when sway ends in good order; a sway killed outright (as a
// fault test does) leaves them. They are removed here only when the lock is still sway's.
void removeXLock(const std::string& display, pid_t sway) {
    if (display.size() < 2 || display[0] != ':') {
        return;
    }
    auto number = display.substr(1);
    std::filesystem::path lock = "/tmp/.X" + number + "-lock";
    std::ifstream in(lock);
    pid_t owner = 0;
    if (!(in >> owner) || owner != sway) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove("/tmp/.X11-unix/X" + number, ignored);
    std::filesystem::remove(lock, ignored);
}

std::vector<std::string> sessionLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

SwaySession::SwaySession() : runtime_(makeSessionRuntimeDir("sway")) {
    writeConfig(runtime_);
    std::filesystem::permissions(runtime_ / "config", std::filesystem::perms(0644));
    Streams quiet;
    quiet.pipeStdout = false;
    quiet.pipeStderr = false;
    Environment env{{"PATH", "/usr/bin:/bin"},
                    {"HOME", runtime_.string()},
                    {"XDG_RUNTIME_DIR", runtime_.string()},
                    {"WLR_BACKENDS", "headless"},
                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                    {"WLR_RENDERER", "pixman"}};
    sway_ = std::make_unique<Child>(clientCommand({"sway", "-c", (runtime_ / "config").string()}),
                                    env, quiet);

    std::vector<std::string> session;
    bool started = waitUntil(
        [&] {
            session = sessionLines(runtime_ / "session");
            return session.size() == 3 || !sway_->running();
        },
        swayPatience);
    if (!started || session.size() != 3) {
        throw std::runtime_error("sway did not start in " + runtime_.string());
    }
    swaySocket_ = session[0];
    waylandDisplay_ = session[1];
    xDisplay_ = session[2];
    bool answers = waitUntil(
        [&] {
            auto r = run({"swaymsg", "-s", swaySocket_, "-t", "get_version"}, {}, 5s);
            return r.exitedWith(0);
        },
        swayPatience);
    // The XWayland window manager marks the root window once it runs; windows mapped before
    // that would stay unmanaged.
    bool managing =
        answers && waitUntil(
                       [&] {
                           auto r =
                               run(clientCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}),
                                   clientEnv(), 5s);
                           return r.exitedWith(0) && r.out.find("window id") != std::string::npos;
                       },
                       swayPatience);
    if (!managing) {
        throw std::runtime_error("sway in " + runtime_.string() + " does not answer");
    }
}

SwaySession::~SwaySession() {
    sway_->stop();
    removeXLock(xDisplay_, sway_->pid());
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

std::filesystem::path SwaySession::install(const std::filesystem::path& path) const {
    return installForSession(runtime_, path);
}

std::vector<std::string> SwaySession::clientCommand(std::vector<std::string> argv) const {
    return asSessionUser(std::move(argv));
}

Environment SwaySession::clientEnv() const {
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", runtime_.string()},
            {"XDG_RUNTIME_DIR", runtime_.string()},
            {"WAYLAND_DISPLAY", waylandDisplay_},
            {"DISPLAY", xDisplay_}};
}

std::string SwaySession::swaymsg(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"swaymsg", "-s", swaySocket_};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run(argv, {}, 30s);
    if (!r.exitedWith(0)) {
        throw std::runtime_error("swaymsg failed: " + r.out + r.err);
    }
    return r.out;
}

// sway passes on whatever bytes clients gave as titles, which a strict JSON parser refuses;
// the bytes above ASCII become '?' here, which leaves app_ids, pids and flags as they were.
nlohmann::json SwaySession::tree() const {
    auto text = swaymsg({"-r", "-t", "get_tree"});
    for (auto& c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            c = '?';
        }
    }
    return nlohmann::json::parse(text, nullptr, false);
}

std::vector<nlohmann::json> viewsOf(const nlohmann::json& tree) {
    std::vector<nlohmann::json> views;
    std::vector<const nlohmann::json*> stack{&tree};
    while (!stack.empty()) {
        const auto* node = stack.back();
        stack.pop_back();
        if (!node->is_object()) {
            continue;
        }
        if (node->contains("pid")) {
            views.push_back(*node);
        }
        for (const char* list : {"floating_nodes", "nodes"}) {
            if (node->contains(list) && (*node)[list].is_array()) {
                for (auto it = (*node)[list].rbegin(); it != (*node)[list].rend(); ++it) {
                    stack.push_back(&*it);
                }
            }
        }
    }
    return views;
}

} // namespace testsupport
