#include "wayland_desktop.hpp"

#include "text_file.hpp"
#include "x_desktop.hpp"
#include "x_session.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace focusline_wayland {

using namespace std::chrono_literals;
using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::Child;
using testsupport::hex;
using testsupport::Streams;

// How long a fixture client may take to have its windows seen, and sway to show a change. Both
// take milliseconds on an idle machine; only a fault reaches this.
constexpr auto patience = 60s;

namespace {

// An unset member adds no argument, while one set to an empty string adds "title=", so the fixture
// can tell a missing title from an empty one.
std::vector<std::string> toplevelArgs(const WaylandClient::Toplevel& toplevel) {
    std::vector<std::string> args{"window"};
    if (toplevel.appId) {
        args.push_back("app-id=" + hex(*toplevel.appId));
    }
    if (toplevel.title) {
        args.push_back("title=" + hex(*toplevel.title));
    }
    return args;
}

// A named pipe the session's user can read, unique to this client.
std::filesystem::path makeCommandPipe(const testsupport::DesktopSession& session) {
    static int count = 0;
    auto path = session.runtimeDir() /
                ("commands-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    if (::mkfifo(path.c_str(), 0600) != 0 || ::chmod(path.c_str(), 0666) != 0) {
        throw std::runtime_error("cannot make " + path.string());
    }
    return path;
}

// XWayland views are named by their X class, the others by app_id. A view with neither yields an
// empty string.
std::string nameOf(const json& view) {
    if (view.value("shell", "") == "xwayland") {
        const auto& properties = view["window_properties"];
        return properties.is_object() ? properties.value("class", "") : "";
    }
    return view["app_id"].is_string() ? view["app_id"].get<std::string>() : "";
}

} // namespace

WaylandClient::WaylandClient(const testsupport::DesktopSession& session,
                             const std::vector<Toplevel>& toplevels)
    : path_(session.install(WAYLAND_FIXTURE_PATH)), commands_(makeCommandPipe(session)) {
    std::vector<std::string> args{path_.string(), "commands=" + commands_.string()};
    for (const auto& toplevel : toplevels) {
        auto more = toplevelArgs(toplevel);
        args.insert(args.end(), more.begin(), more.end());
    }
    Streams streams;
    streams.pipeStderr = false;
    child_ = std::make_unique<Child>(session.clientCommand(args), session.clientEnv(), streams);
    auto line = child_->readLine(patience);
    if (line != "ready") {
        throw std::runtime_error("Wayland fixture: " + line.value_or("no answer"));
    }
    pipe_ = ::open(commands_.c_str(), O_WRONLY | O_CLOEXEC);
    if (pipe_ < 0) {
        throw std::runtime_error("cannot open " + commands_.string());
    }
}

// The fixture keeps a writing end of its own, so closing ours would not end it; it has to be
// stopped.
WaylandClient::~WaylandClient() {
    child_->stop();
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
}

// Reads exactly one answer per command, or the next command would take this one's. A "failed"
// answer and a timeout both throw.
void WaylandClient::command(const std::string& line) {
    auto text = line + "\n";
    if (::write(pipe_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot send " + line);
    }
    auto answer = child_->readLine(patience);
    if (!answer || !answer->starts_with("ok")) {
        throw std::runtime_error(line + ": " + answer.value_or("no answer"));
    }
}

// An empty title leaves no hex word after the index, which the fixture reads as an empty title.
void WaylandClient::setTitle(std::size_t index, std::string_view title) {
    command("title " + std::to_string(index) + " " + hex(title));
}

// Indexes stay put: after closing 0, toplevel 1 is still 1. Closing the same index twice throws.
void WaylandClient::close(std::size_t index) {
    command("close " + std::to_string(index));
}

XClient::XClient(const testsupport::DesktopSession& session, std::vector<std::string> args)
    : path_(session.install(X_FIXTURE_PATH)) {
    args.insert(args.begin(), path_.string());
    Streams streams;
    streams.pipeStderr = false;
    child_ = std::make_unique<Child>(session.clientCommand(args), session.clientEnv(), streams);
    auto line = child_->readLine(patience);
    if (!line || !line->starts_with("ready")) {
        throw std::runtime_error("X fixture: " + line.value_or("no answer"));
    }
}

// WM_CLASS holds two strings, each ended by a NUL, so the NULs are pushed explicitly. "xterm" and
// "XTerm" give 787465726d00 and then 585465726d00.
std::string wmClass(std::string_view instance, std::string_view className) {
    std::string bytes(instance);
    bytes.push_back('\0');
    bytes += className;
    bytes.push_back('\0');
    return "prop=WM_CLASS:STRING:8:" + hex(bytes);
}

std::string netName(std::string_view title) {
    return "prop=_NET_WM_NAME:UTF8_STRING:8:" + hex(title);
}

// The tree is fetched again for each attempt, so `wanted` may be called many times.
bool awaitViews(const SwaySession& session,
                const std::function<bool(const std::vector<json>&)>& wanted) {
    return testsupport::waitUntil([&] { return wanted(testsupport::viewsOf(session.tree())); },
                                  patience);
}

// The count guards against an early match: if a second window shares the first one's name, the
// name alone would already fit before the second appears.
bool awaitFocus(const SwaySession& session, std::string_view name, std::size_t views) {
    return awaitViews(session, [&](const std::vector<json>& all) {
        if (all.size() != views) {
            return false;
        }
        for (const auto& view : all) {
            if (view.value("focused", false)) {
                return nameOf(view) == name;
            }
        }
        return false;
    });
}

// Starts by blanking both backends' variables and DISPLAY, then fills in one. XDG_RUNTIME_DIR is
// set for both, since a relative WAYLAND_DISPLAY is looked up in it.
Environment focuslineEnv(const SwaySession& session, Backend backend) {
    Environment changes{{"DISPLAY", ""},
                        {"SWAYSOCK", ""},
                        {"WAYLAND_DISPLAY", ""},
                        {"XDG_RUNTIME_DIR", session.runtimeDir().string()}};
    if (backend == Backend::swayIpc) {
        changes["SWAYSOCK"] = session.swaySocket();
    } else {
        changes["WAYLAND_DISPLAY"] = session.waylandDisplay();
    }
    return testsupport::environmentWith(changes);
}

namespace {

// Uses EXPECT throughout, as ASSERT cannot be used in a function that returns a value.
std::string checkedLine(const std::vector<std::string>& argv, const Environment& env) {
    auto result = testsupport::run(argv, env, 20s);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with("\n")) << result.out;
    // The first line feed must be the last character: "{}\n" has it at 2, with size 3. For empty
    // output both sides wrap to npos and agree, so the check above is the one that catches it.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    auto line = result.out.substr(0, result.out.find('\n'));
    EXPECT_TRUE(focusline_e2e::emptyObjectOrRecord(line)) << line;
    return line;
}

} // namespace

std::string focuslineLine(const Environment& env) {
    return checkedLine({FOCUSLINE_PATH}, env);
}

std::string programLine(const std::filesystem::path& program, const Environment& env) {
    return checkedLine({program.string()}, env);
}

std::filesystem::path builtFocusline() {
    return FOCUSLINE_PATH;
}

std::filesystem::path builtWaylandModule() {
    return FOCUSLINE_MODULE_PATH;
}

ordered_json focuslineThroughXWayland(const SwaySession& session) {
    auto env = session.clientEnv();
    env.erase("WAYLAND_DISPLAY");
    auto program = session.install(FOCUSLINE_PATH);
    // With exceptions off, an unparsable line becomes a discarded JSON value instead of throwing.
    return ordered_json::parse(checkedLine(session.clientCommand({program.string()}), env), nullptr,
                               false);
}

ordered_json focusline(const SwaySession& session, Backend backend, const Environment& changes) {
    auto env = focuslineEnv(session, backend);
    for (const auto& [key, value] : changes) {
        // Applied after the backend's own values, so a test can override them. An empty value
        // removes the variable.
        if (value.empty()) {
            env.erase(key);
        } else {
            env[key] = value;
        }
    }
    return ordered_json::parse(focuslineLine(env), nullptr, false);
}

// canonical resolves symbolic links and throws if the program does not exist. The key order
// matters, since ordered_json compares its members in order.
ordered_json record(Backend backend, const std::string& name, const std::filesystem::path& program,
                    const std::string& title) {
    std::string path =
        backend == Backend::swayIpc ? std::filesystem::canonical(program).string() : "";
    return ordered_json{{"name", name}, {"path", path}, {"title", title}};
}

} // namespace focusline_wayland
