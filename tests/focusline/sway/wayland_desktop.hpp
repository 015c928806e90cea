#pragma once

// What focusline's Wayland end-to-end tests share: a headless sway per test, windows made by
// the fixture Wayland client and by the X fixture under XWayland, and runs of focusline through
// either Wayland backend whose line is checked and parsed.

#include "process.hpp"
#include "sway_session.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline_wayland {

using testsupport::Environment;
using testsupport::SwaySession;

// The backend a run goes through: the other one is kept out of its environment.
enum class Backend { swayIpc, foreignToplevel };

// A fixture Wayland client: its toplevels exist from construction (once the compositor has
// seen them) until the object goes away, and change on command.
class WaylandClient {
public:
    struct Toplevel {
        std::optional<std::string> appId;
        std::optional<std::string> title;
    };

    WaylandClient(const testsupport::DesktopSession& session,
                  const std::vector<Toplevel>& toplevels);
    ~WaylandClient();

    const std::filesystem::path& path() const { return path_; }
    void setTitle(std::size_t index, std::string_view title);
    void close(std::size_t index);

private:
    void command(const std::string& line);

    std::filesystem::path path_;
    std::filesystem::path commands_;
    std::unique_ptr<testsupport::Child> child_;
    int pipe_ = -1;
};

// The X fixture under the session's XWayland, with the fixture's own arguments; the object
// is made once the fixture says it is ready.
class XClient {
public:
    XClient(const testsupport::DesktopSession& session, std::vector<std::string> args);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::unique_ptr<testsupport::Child> child_;
};

// Fixture arguments for an X window's class and UTF-8 title.
std::string wmClass(std::string_view instance, std::string_view className);
std::string netName(std::string_view title);

// Waits until sway's views satisfy `wanted` (as swaymsg shows them); false after a
// minute.
bool awaitViews(const SwaySession& session,
                const std::function<bool(const std::vector<nlohmann::json>&)>& wanted);
// Waits until the focused view is one named `name` (its app_id, or its X class), with this
// many views in all.
bool awaitFocus(const SwaySession& session, std::string_view name, std::size_t views);

// Runs focusline once through `backend`: it must end with status 0, write nothing on standard
// error and write exactly one line; that line, parsed. `changes` apply to its environment.
nlohmann::ordered_json focusline(const SwaySession& session, Backend backend,
                                 const Environment& changes = {});
// The same, checked in the same way; the line as written, without its line feed.
std::string focuslineLine(const Environment& env);
// The same for a copy of the program at `program`.
std::string programLine(const std::filesystem::path& program, const Environment& env);
// The program as built, and its Wayland module.
std::filesystem::path builtFocusline();
std::filesystem::path builtWaylandModule();
// The environment of a run through `backend`.
Environment focuslineEnv(const SwaySession& session, Backend backend);
// Runs focusline, checked in the same way, with only XWayland's X display to ask (neither
// SWAYSOCK nor WAYLAND_DISPLAY set). Only the session's user may open that display, so the run
// is that user's.
nlohmann::ordered_json focuslineThroughXWayland(const SwaySession& session);

// The record for an application named `name` whose executable is `program`: the program's
// path through sway's IPC, no path through the foreign-toplevel protocol, which names no
// process.
nlohmann::ordered_json record(Backend backend, const std::string& name,
                              const std::filesystem::path& program, const std::string& title);

} // namespace focusline_wayland
