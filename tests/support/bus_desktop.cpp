#include "bus_desktop.hpp"

#include "session_user.hpp"
#include "text_file.hpp"
#include "x_session.hpp"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

using namespace std::chrono_literals;

namespace {

// How long a compositor may take to start and answer: seconds on an idle machine, many more on
// a small loaded one; only a compositor that does not work reaches this.
constexpr auto patience = 120s;

Streams quiet() {
    Streams streams;
    streams.pipeStdout = false;
    streams.pipeStderr = false;
    return streams;
}

// The strings of a gdbus reply such as (['a', 'b'],): good enough for the tests' own titles.
std::vector<std::string> quotedItems(const std::string& text) {
    std::vector<std::string> items;
    std::regex item("'((?:[^'\\\\]|\\\\.)*)'");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it) {
        items.push_back((*it)[1]);
    }
    return items;
}

// The lock files and sockets of the X displays that `owner` took for its XWayland, once it has
// ended. GNOME Shell takes two and leaves both behind when it dies on being stopped.
void removeXLeftoversOf(pid_t owner) {
    const std::regex lockName(R"(\.X([0-9]+)-lock)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        std::smatch number;
        const std::string name = entry.path().filename().string();
        if (!std::regex_match(name, number, lockName)) {
            continue;
        }
        std::istringstream text(readFile(entry.path()));
        pid_t pid = 0;
        if (text >> pid && pid == owner) {
            std::error_code ignored;
            std::filesystem::remove(
                std::filesystem::path("/tmp/.X11-unix") / ("X" + number[1].str()), ignored);
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

} // namespace

BusDesktop::BusDesktop(std::string desktopName, const std::string& deniedInterface,
                       const std::string& deniedMember)
    : runtime_(makeSessionRuntimeDir(desktopName)), desktopName_(std::move(desktopName)) {
    std::filesystem::create_directories(runtime_ / "home");
    handToSessionUser(runtime_ / "home");
    std::string denied;
    if (!deniedMember.empty()) {
        denied = "<deny send_interface=\"" + deniedInterface + "\" send_member=\"" + deniedMember +
                 "\"/>";
    }
    bus_ = startBus("bus", denied);
}

BusDesktop::~BusDesktop() {
    if (compositor_) {
        const pid_t compositor = compositor_->pid();
        compositor_->stop();
        removeXLeftoversOf(compositor);
    }
    if (bus_) {
        bus_->stop();
    }
    if (systemBus_) {
        systemBus_->stop();
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
}

// A bus of the session's user alone, which starts no service on demand.
std::unique_ptr<Child> BusDesktop::startBus(const std::string& name, const std::string& denied) {
    auto config = runtime_ / (name + ".conf");
    {
        std::ofstream out(config);
        out << "<busconfig><type>session</type><listen>unix:path=" << (runtime_ / name).string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            << "<allow own=\"*\"/>" << denied << "</policy></busconfig>\n";
    }
    std::filesystem::permissions(config, std::filesystem::perms(0644));
    auto bus = std::make_unique<Child>(
        clientCommand({"dbus-daemon", "--nofork", "--config-file=" + config.string()}),
        Environment{{"PATH", "/usr/bin:/bin"}}, quiet());
    if (!waitUntil([&] { return std::filesystem::exists(runtime_ / name) || !bus->running(); },
                   patience) ||
        !bus->running()) {
        throw std::runtime_error("dbus-daemon did not start in " + runtime_.string());
    }
    return bus;
}

void BusDesktop::startCompositor(const std::vector<std::string>& argv, const Environment& extra) {
    Environment env{{"PATH", "/usr/bin:/bin"},
                    {"HOME", (runtime_ / "home").string()},
                    {"XDG_RUNTIME_DIR", runtime_.string()},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "bus").string()},
                    {"XDG_CURRENT_DESKTOP", desktopName_}};
    for (const auto& [key, value] : extra) {
        env[key] = value;
    }
    compositor_ = std::make_unique<Child>(clientCommand(argv), env, quiet());
}

std::filesystem::path BusDesktop::install(const std::filesystem::path& path) const {
    return installForSession(runtime_, path);
}

std::vector<std::string> BusDesktop::clientCommand(std::vector<std::string> argv) const {
    return asSessionUser(std::move(argv));
}

Environment BusDesktop::clientEnv() const {
    Environment env{{"PATH", "/usr/bin:/bin"},
                    {"HOME", (runtime_ / "home").string()},
                    {"XDG_RUNTIME_DIR", runtime_.string()},
                    {"WAYLAND_DISPLAY", waylandDisplay_},
                    {"DISPLAY", xDisplay_},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime_ / "bus").string()},
                    {"XDG_CURRENT_DESKTOP", desktopName_}};
    if (!xAuthority_.empty()) {
        env["XAUTHORITY"] = xAuthority_;
    }
    return env;
}

std::optional<std::string> BusDesktop::call(const std::string& destination, const std::string& path,
                                            const std::string& method,
                                            const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"gdbus",         "call", "--session", "--dest", destination,
                                  "--object-path", path,   "--method",  method};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = run(clientCommand(argv), clientEnv(), 30s);
    if (!result.exitedWith(0)) {
        return std::nullopt;
    }
    return result.out;
}

// ---- KWin ----

KWinSession::KWinSession(bool refuseScripts)
    : BusDesktop("KDE", refuseScripts ? "org.kde.kwin.Scripting" : "",
                 refuseScripts ? "loadScript" : "") {
    // The plugin that KWin's Qt platform loads insists on the program's own name.
    auto bin = runtime_ / "kwin";
    std::filesystem::create_directories(bin);
    std::filesystem::permissions(bin, std::filesystem::perms(0755));
    std::filesystem::copy_file("/usr/bin/kwin_wayland", bin / "kwin_wayland");
    waylandDisplay_ = "wayland-kwin";
    // KWin starts its applications once XWayland runs: this one tells its display.
    auto part = (runtime_ / "display.part").string();
    auto done = (runtime_ / "display").string();
    startCompositor({(bin / "kwin_wayland").string(), "--virtual", "--xwayland", "--socket",
                     waylandDisplay_, "--no-lockscreen", "--no-global-shortcuts",
                     "sh -c 'printenv DISPLAY >" + part + " && mv " + part + " " + done + "'"},
                    {{"KWIN_COMPOSE", "Q"}});
    bool started = waitUntil(
        [&] { return std::filesystem::exists(done) || !compositor_->running(); }, patience);
    if (!started || !compositor_->running()) {
        throw std::runtime_error("KWin did not start in " + runtime_.string());
    }
    xDisplay_ = readFile(done);
    while (!xDisplay_.empty() && xDisplay_.back() == '\n') {
        xDisplay_.pop_back();
    }
    bool answers = waitUntil(
        [&] {
            return call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting.isScriptLoaded",
                        {"none"})
                .has_value();
        },
        patience);
    if (!answers) {
        throw std::runtime_error("KWin in " + runtime_.string() + " does not answer");
    }
}

KWinSession::~KWinSession() = default;

void KWinSession::runScript(const std::string& script) {
    static int count = 0;
    auto name = "test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    auto file = runtime_ / (name + ".js");
    {
        // KWin reads the file and runs it a moment after start() returns: the script unloads
        // itself once done, which tells it has run.
        std::ofstream out(file);
        out << script << "\ncallDBus(\"org.kde.KWin\", \"/Scripting\", \"org.kde.kwin.Scripting\", "
            << "\"unloadScript\", \"" << name << "\");\n";
    }
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    const std::string scripting = "org.kde.kwin.Scripting.";
    if (!call("org.kde.KWin", "/Scripting", scripting + "loadScript", {file.string(), name}) ||
        !call("org.kde.KWin", "/Scripting", scripting + "start")) {
        throw std::runtime_error("KWin did not run " + file.string());
    }
    bool ran = waitUntil(
        [&] {
            auto loaded = call("org.kde.KWin", "/Scripting", scripting + "isScriptLoaded", {name});
            return loaded && loaded->find("false") != std::string::npos;
        },
        patience);
    if (!ran) {
        throw std::runtime_error("KWin did not finish " + file.string());
    }
}

void KWinSession::activate(const std::string& caption) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (char ch : caption) {
        auto c = static_cast<unsigned char>(ch);
        escaped += '%';
        escaped += digits[c >> 4];
        escaped += digits[c & 0xF];
    }
    runScript(
        "var six = workspace.activeWindow !== undefined;\n"
        "var l = six ? workspace.windowList() : workspace.clientList();\n"
        "var wanted = decodeURIComponent(\"" +
        escaped +
        "\");\n"
        "for (var i = 0; i < l.length; ++i) {\n"
        "    if (l[i].caption === wanted) {\n"
        "        if (six) workspace.activeWindow = l[i]; else workspace.activeClient = l[i];\n"
        "        break;\n"
        "    }\n"
        "}\n");
}

std::size_t KWinSession::loadedScripts() const {
    auto result = run(clientCommand({"gdbus", "introspect", "--session", "--dest", "org.kde.KWin",
                                     "--object-path", "/Scripting"}),
                      clientEnv(), 30s);
    std::size_t count = 0;
    for (std::size_t at = result.out.find("node Script"); at != std::string::npos;
         at = result.out.find("node Script", at + 1)) {
        ++count;
    }
    return count;
}

// ---- GNOME Shell ----

GnomeSession::GnomeSession(const std::filesystem::path& extension,
                           const std::filesystem::path& helper, bool enable)
    : BusDesktop("GNOME") {
    systemBus_ = startBus("system-bus", "");
    auto extensions = runtime_ / "home/.local/share/gnome-shell/extensions";
    std::filesystem::create_directories(extensions);
    std::filesystem::copy(extension, extensions / extension.filename(),
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(helper, extensions / "focusline-test@desktop-probes",
                          std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime_ / "home")) {
        handToSessionUser(entry.path());
    }
    std::string enabled = "['focusline-test@desktop-probes'";
    if (enable) {
        enabled += ", '" + extension.filename().string() + "'";
    }
    enabled += "]";
    // Settings in a key file of the private home: dconf would need its service started on
    // demand, which this bus does not do.
    auto env = clientEnv();
    env["GSETTINGS_BACKEND"] = "keyfile";
    auto set =
        run(clientCommand({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled}),
            env, 60s);
    if (!set.exitedWith(0)) {
        throw std::runtime_error("gsettings: " + set.err);
    }
    waylandDisplay_ = "wayland-gnome";
    startCompositor({"gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800",
                     "--wayland-display", waylandDisplay_},
                    {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (runtime_ / "system-bus").string()},
                     {"GSETTINGS_BACKEND", "keyfile"}});
    bool answers = waitUntil(
        [&] {
            return !compositor_->running() ||
                   call("org.desktop_probes.FocuslineTest", "/org/desktop_probes/FocuslineTest",
                        "org.desktop_probes.FocuslineTest.Titles")
                       .has_value();
        },
        patience);
    if (!answers || !compositor_->running()) {
        throw std::runtime_error("GNOME Shell in " + runtime_.string() + " does not answer");
    }
    // mutter's XWayland: its display is the one its cookie names in the runtime folder.
    bool xwayland = waitUntil(
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
                if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth.")) {
                    xAuthority_ = entry.path().string();
                }
            }
            if (xAuthority_.empty()) {
                return false;
            }
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                auto cmdline = readFile(entry.path() / "cmdline");
                if (cmdline.find(xAuthority_) == std::string::npos ||
                    !cmdline.starts_with("/usr/bin/Xwayland")) {
                    continue;
                }
                std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
                std::smatch display;
                if (std::regex_search(cmdline, display, std::regex(" (:[0-9]+) "))) {
                    xDisplay_ = display[1];
                    return true;
                }
            }
            return false;
        },
        patience);
    if (!xwayland) {
        throw std::runtime_error("GNOME Shell in " + runtime_.string() + " has no XWayland");
    }
}

GnomeSession::~GnomeSession() = default;

// An X11 window takes the focus once XWayland has told mutter so: the call returns before.
bool GnomeSession::activate(const std::string& title) {
    return waitUntil(
        [&] {
            auto out = call("org.desktop_probes.FocuslineTest", "/org/desktop_probes/FocuslineTest",
                            "org.desktop_probes.FocuslineTest.Activate", {title});
            auto now = titles();
            return out && out->find("true") != std::string::npos && !now.empty() &&
                   now.front() == title;
        },
        patience);
}

std::vector<std::string> GnomeSession::titles() {
    auto out = call("org.desktop_probes.FocuslineTest", "/org/desktop_probes/FocuslineTest",
                    "org.desktop_probes.FocuslineTest.Titles");
    return out ? quotedItems(*out) : std::vector<std::string>{};
}

} // namespace testsupport
