#pragma once

#include "desktop_session.hpp"
#include "process.hpp"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

// A private headless sway with XWayland, in a runtime folder of its own (made with a unique
// name, mode 700). sway will not run as root, so when the test runs as root, sway and every
// client started through clientCommand() run as `nobody`, who owns the folder; root's own
// programs can still reach its sockets. The constructor returns once sway answers on its IPC
// socket and its XWayland window manager has announced itself. sway is stopped by its process
// id when the object goes away, and its clients end with their connections.
class SwaySession final : public DesktopSession {
public:
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const std::filesystem::path& runtimeDir() const override { return runtime_; }
    const std::string& swaySocket() const { return swaySocket_; }
    const std::string& waylandDisplay() const { return waylandDisplay_; }
    const std::string& xDisplay() const { return xDisplay_; }
    Child& process() { return *sway_; }

    std::filesystem::path install(const std::filesystem::path& path) const override;
    std::vector<std::string> clientCommand(std::vector<std::string> argv) const override;
    // The session's runtime folder, Wayland display and X display.
    Environment clientEnv() const override;

    // swaymsg with `args` against this session; its standard output.
    std::string swaymsg(const std::vector<std::string>& args) const;
    // The tree, as sway's own client prints it.
    nlohmann::json tree() const;

private:
    std::filesystem::path runtime_;
    std::unique_ptr<Child> sway_;
    std::string swaySocket_;
    std::string waylandDisplay_;
    std::string xDisplay_;
};

// Every view of `tree` (a node carrying a pid), in document order.
std::vector<nlohmann::json> viewsOf(const nlohmann::json& tree);

} // namespace testsupport
