#include "settings_pulse.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace voxwatch::pulse {
namespace {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Reads up to `limit` bytes of a regular file. Nothing when it cannot be opened; `missing`
// tells whether that is because it is not there.
std::optional<std::string> readFile(const std::string& path, std::size_t limit, bool& missing) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // Room for what the file holds now, and no more: zeroing the whole limit for a file
        // of a few hundred bytes cost more page faults than the rest of the reading.
        const std::size_t room =
            std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), limit);
        text.resize(room);
        std::size_t filled = 0;
        ssize_t got = 0;
        while (filled < room && (got = ::read(fd, text.data() + filled, room - filled)) > 0) {
            filled += static_cast<std::size_t>(got);
        }
        text.resize(filled);
    }
    ::close(fd);
    return text;
}

constexpr std::size_t confLimit = 64 * 1024;

// The files of a client.conf's .d folder the library reads: its *.conf files.
bool confFolderSetsConnection(const std::string& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return false;
    }
    bool sets = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.ends_with(".conf")) {
            bool missing = false;
            const auto text = readFile(folder + "/" + name, confLimit, missing);
            sets = sets || (text && setsConnection(*text));
        }
    }
    ::closedir(listing);
    return sets;
}

// The library reads the first client.conf there is of the user's two and the system's, and
// the .d folder next to it; PULSE_CLIENTCONFIG or PULSE_CONFIG_PATH name others, which it is
// left to read itself. Taken as set as well when a file is there but cannot be read.
bool configured(const std::optional<std::string>& home) {
    if (variable("PULSE_CLIENTCONFIG") || variable("PULSE_CONFIG_PATH") || !home) {
        return true;
    }
    for (const std::string& path :
         {*home + "/.pulse/client.conf", *home + "/.config/pulse/client.conf",
          std::string("/etc/pulse/client.conf")}) {
        bool missing = false;
        const auto text = readFile(path, confLimit, missing);
        if (!missing) {
            return !text || setsConnection(*text) || confFolderSetsConnection(path + ".d");
        }
    }
    return false;
}

// XDG_RUNTIME_DIR, unless it belongs to another user (the library then ignores it).
std::optional<std::string> runtimeDir() {
    std::optional<std::string> dir = variable("XDG_RUNTIME_DIR");
    struct stat status {};
    if (dir && ::stat(dir->c_str(), &status) == 0 && status.st_uid != ::getuid()) {
        return std::nullopt;
    }
    return dir;
}

bool remoteDisplay() {
    const std::optional<std::string> display = variable("DISPLAY");
    return variable("SSH_CONNECTION") && display && !display->empty();
}

} // namespace

ClientSettings clientSettings() {
    ClientSettings settings;
    settings.server = variable("PULSE_SERVER");
    settings.runtimePath = variable("PULSE_RUNTIME_PATH");
    settings.runtimeDir = runtimeDir();
    settings.remoteDisplay = remoteDisplay();
    settings.configured = configured(variable("HOME"));
    return settings;
}

Cookie loadCookie() {
    Cookie cookie{};
    const CookieSettings where{variable("PULSE_COOKIE"), variable("XDG_CONFIG_HOME"),
                               variable("HOME")};
    for (const std::string& path : cookieFiles(where)) {
        bool missing = false;
        const auto text = readFile(path, cookie.size(), missing);
        if (text && text->size() == cookie.size()) {
            std::copy(text->begin(), text->end(), cookie.begin());
            break;
        }
    }
    return cookie;
}

} // namespace voxwatch::pulse
