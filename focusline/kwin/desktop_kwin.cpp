// One exchange with KWin over the session bus: the script is written to a file of this process
// alone (a memory file, which KWin reads through /proc), loaded under a name of this run's own,
// started, and answers with a method call on this connection; then it is unloaded. loadScript
// and start go out together, so the exchange costs the bus's greeting, KWin's run of the script
// and the unloading.

#include "desktop_kwin.hpp"

#include "bus_dbus.hpp"
#include "script_kwin.hpp"

#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace focusline::kwin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kwinName = "org.kde.KWin";
constexpr const char* scriptingPath = "/Scripting";
constexpr const char* scriptingInterface = "org.kde.kwin.Scripting";

// The script's text in a file that lives as long as this object, and is gone with the process
// however it ends: nothing is left on any file system.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text)
        : fd_(::memfd_create("focusline-kwin.js", MFD_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        std::size_t written = 0;
        while (written < text.size()) {
            auto count = ::write(fd_, text.data() + written, text.size() - written);
            if (count <= 0) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            written += static_cast<std::size_t>(count);
        }
    }
    ~ScriptFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool usable() const { return fd_ >= 0; }
    // The path by which another process of the same user reads it.
    std::string path() const {
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
    }

private:
    int fd_;
};

// A name no other run shares: the process id, and the time, for a pid used again.
std::string scriptName() {
    return "focusline-" + std::to_string(::getpid()) + "-" +
           std::to_string(Clock::now().time_since_epoch().count());
}

bool settled(const dbus::Reply& reply) {
    return reply.state != dbus::Reply::State::awaited;
}

// loadScript's answer: the script's id, negative when KWin refuses it.
bool refused(const dbus::Reply& reply) {
    if (reply.state == dbus::Reply::State::failed) {
        return true;
    }
    if (reply.state != dbus::Reply::State::returned) {
        return false;
    }
    const auto* id =
        reply.fields.size() == 1 ? std::get_if<std::int64_t>(&reply.fields[0]) : nullptr;
    return id == nullptr || *id < 0;
}

} // namespace

std::optional<FocusedWindow> askKWin() {
    const auto answerBy = Clock::now() + answerTime;
    auto bus = dbus::Bus::session();
    if (!bus) {
        return std::nullopt;
    }
    auto me = bus->uniqueName(answerBy);
    if (!me) {
        return std::nullopt;
    }
    const auto name = scriptName();
    ScriptFile file(scriptText(*me, name));
    if (!file.usable()) {
        return std::nullopt;
    }
    bus->accept(answerPath, answerInterface, answerMember);
    const dbus::Target load{kwinName, scriptingPath, scriptingInterface, "loadScript"};
    const dbus::Target start{kwinName, scriptingPath, scriptingInterface, "start"};
    auto loading = bus->call(load, {file.path(), name});
    if (!loading) {
        return std::nullopt;
    }
    auto starting = bus->call(start, {});
    bus->runUntil(
        [&] {
            return bus->accepted().has_value() || refused(bus->reply(*loading)) ||
                   (starting && bus->reply(*starting).state == dbus::Reply::State::failed);
        },
        answerBy);
    auto answer = bus->accepted();

    // Unloaded whatever the answer, unless KWin said no to loading it (no KWin, or refused).
    if (!refused(bus->reply(*loading))) {
        const dbus::Target unload{kwinName, scriptingPath, scriptingInterface, "unloadScript"};
        if (auto unloading = bus->call(unload, {name})) {
            bus->runUntil([&] { return settled(bus->reply(*unloading)); },
                          Clock::now() + unloadTime);
        }
    }
    if (!answer) {
        return std::nullopt;
    }
    return windowOf(*answer, name);
}

} // namespace focusline::kwin
