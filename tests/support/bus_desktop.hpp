#pragma once

#include "desktop_session.hpp"
#include "process.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A private headless desktop that is asked over D-Bus: a compositor with XWayland and a session
// bus of its own, in a runtime folder of its own (made with a unique name, mode 700). Both run
// as `nobody` when the test runs as root, as do the clients started through clientCommand():
// the session bus lets in its own user alone. Everything is stopped by its process id when the
// object goes away.
class BusDesktop : public DesktopSession {
public:
    ~BusDesktop() override;
    BusDesktop(const BusDesktop&) = delete;
    BusDesktop& operator=(const BusDesktop&) = delete;

    const std::filesystem::path& runtimeDir() const override { return runtime_; }
    Child& compositor() { return *compositor_; }
    const std::string& xDisplay() const { return xDisplay_; }

    std::filesystem::path install(const std::filesystem::path& path) const override;
    std::vector<std::string> clientCommand(std::vector<std::string> argv) const override;
    // The runtime folder, the Wayland and X displays (with the X server's cookie where it wants
    // one), the session bus and XDG_CURRENT_DESKTOP.
    Environment clientEnv() const override;

    // gdbus call on the session bus as the session's user; its output, nothing on failure.
    std::optional<std::string> call(const std::string& destination, const std::string& path,
                                    const std::string& method,
                                    const std::vector<std::string>& args = {}) const;

protected:
    // `deniedMember`: a method of `deniedInterface` the bus refuses to pass on.
    BusDesktop(std::string desktopName, const std::string& deniedInterface = {},
               const std::string& deniedMember = {});
    void startCompositor(const std::vector<std::string>& argv, const Environment& extra);

    std::filesystem::path runtime_;
    std::string desktopName_;
    std::string waylandDisplay_;
    std::string xDisplay_;
    std::string xAuthority_;
    std::unique_ptr<Child> bus_;
    std::unique_ptr<Child> systemBus_;
    std::unique_ptr<Child> compositor_;

    std::unique_ptr<Child> startBus(const std::string& name, const std::string& denied);
};

// KWin (`kwin_wayland --virtual --xwayland`), started from a plain copy of its binary (Debian's
// carries a file capability that a sandbox may refuse). `refuseScripts`: the bus refuses every
// loadScript, as a locked-down session would.
class KWinSession final : public BusDesktop {
public:
    explicit KWinSession(bool refuseScripts = false);
    ~KWinSession() override;

    // Runs `script` once in KWin and unloads it.
    void runScript(const std::string& script);
    // Gives the focus to the first window with this caption, if there is one.
    void activate(const std::string& caption);
    // How many scripts KWin holds loaded.
    std::size_t loadedScripts() const;
};

// GNOME Shell (`gnome-shell --headless --wayland --virtual-monitor 1280x800`) with a second
// private bus as its system bus, and the extension at `extension` enabled in its private home
// unless `enable` is false. A test helper extension of its own leaves the overview the shell
// starts in and moves the focus on command.
class GnomeSession final : public BusDesktop {
public:
    GnomeSession(const std::filesystem::path& extension, const std::filesystem::path& helper,
                 bool enable = true);
    ~GnomeSession() override;

    // Gives the focus to the first window titled `title` and waits until it has it; false
    // when that does not happen.
    bool activate(const std::string& title);
    // The focused window's title ("" when none has the focus), then the other windows'.
    std::vector<std::string> titles();
};

} // namespace testsupport
