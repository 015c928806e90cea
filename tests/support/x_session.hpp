#pragma once

#include "process.hpp"
#include "temp_dir.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A private Xvfb. The server picks a free display number itself (-displayfd), so tests
// running side by side never collide, and it is stopped by its process id. `options` are
// passed on to Xvfb (such as -auth FILE).
class XServer {
public:
    explicit XServer(const std::string& screen = "1280x1024x24",
                     const std::vector<std::string>& options = {});
    // A server with one screen of each size given, numbered in that order.
    explicit XServer(const std::vector<std::string>& screens,
                     const std::vector<std::string>& options = {});

    const std::string& display() const { return display_; }
    // The environment a client of this server runs in: DISPLAY set, XAUTHORITY dropped,
    // HOME and XDG_RUNTIME_DIR pointing into a private folder.
    Environment env() const;
    const std::filesystem::path& home() const { return dir_.path(); }
    Child& process() { return *server_; }

private:
    TempDir dir_;
    std::unique_ptr<Child> server_;
    std::string display_;
};

// The real window managers tests run under.
enum class Manager { openbox, fluxbox, icewm, i3, xfwm4 };
std::string nameOf(Manager manager);

// A real window manager on an XServer; the constructor returns once the manager has announced
// itself on the root window and has taken a throwaway window under its management, so windows
// a test maps afterwards are managed. xfwm4 gets a private D-Bus session bus and its settings
// daemon, started (and stopped) here by their ids.
class WindowManager {
public:
    explicit WindowManager(const XServer& server, Manager manager = Manager::openbox);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    Child& process() { return *wm_; }

private:
    Manager manager_;
    std::vector<std::unique_ptr<Child>> helpers_; // stopped after the manager
    std::unique_ptr<Child> wm_;
};

// Polls `probe` every 20 ms until it returns true or `timeout` passes.
bool waitUntil(const std::function<bool()>& probe, std::chrono::milliseconds timeout);

} // namespace testsupport
