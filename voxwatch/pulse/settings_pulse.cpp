#include "settings_pulse.hpp"

#include "client_conf_pulse.hpp"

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

// Up to `limit` bytes of the file at `path`, opened without waiting (a FIFO opens at once) and
// read only when it is a regular file.
ConfFile readFile(const std::string& path, std::size_t limit) {
    ConfFile file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        file.kind = errno == ENOENT || errno == ENOTDIR ? ConfFile::Kind::missing
                                                        : ConfFile::Kind::unreadable;
        return file;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        file.kind = ConfFile::Kind::blocking;
        return file;
    }
    // Room for what the file holds now, and no more: zeroing the whole limit for a file of a
    // few hundred bytes cost more page faults than the rest of the reading.
    const std::size_t room =
        std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), limit);
    file.kind = ConfFile::Kind::text;
    file.text.resize(room);
    std::size_t filled = 0;
    ssize_t got = 0;
    while (filled < room && (got = ::read(fd, file.text.data() + filled, room - filled)) > 0) {
        filled += static_cast<std::size_t>(got);
    }
    file.text.resize(filled);
    ::close(fd);
    return file;
}

constexpr std::size_t confLimit = 64 * 1024;

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

ClientConf userClientConf() {
    const ConfLocations where{variable("PULSE_CLIENTCONFIG"), variable("PULSE_CONFIG_PATH"),
                              variable("HOME")};
    return readClientConf(
        clientConfCandidates(where),
        [](const std::string& path) { return readFile(path, confLimit); }, folderNames);
}

// PULSE_CLIENTCONFIG or PULSE_CONFIG_PATH name another client.conf, and without a home the
// library finds its own: all are left to the library, as is anything the user's client.conf
// sets about connecting.
bool configured(const ClientConf& conf) {
    return variable("PULSE_CLIENTCONFIG") || variable("PULSE_CONFIG_PATH") || !variable("HOME") ||
           setsConnection(conf.text);
}

bool foreign(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && status.st_uid != ::getuid();
}

// XDG_RUNTIME_DIR, unless it belongs to another user (the library then ignores it).
std::optional<std::string> runtimeDir() {
    std::optional<std::string> dir = variable("XDG_RUNTIME_DIR");
    return dir && foreign(*dir) ? std::nullopt : dir;
}

bool remoteDisplay() {
    const std::optional<std::string> display = variable("DISPLAY");
    return variable("SSH_CONNECTION") && display && !display->empty();
}

std::optional<Cookie> cookieIn(const std::string& path) {
    Cookie cookie{};
    const ConfFile file = readFile(path, cookie.size());
    if (file.kind != ConfFile::Kind::text || file.text.size() != cookie.size()) {
        return std::nullopt;
    }
    std::copy(file.text.begin(), file.text.end(), cookie.begin());
    return cookie;
}

Cookie firstCookie(const CookieSettings& where) {
    for (const std::string& path : cookieFiles(where)) {
        if (const auto cookie = cookieIn(path)) {
            return *cookie;
        }
    }
    return Cookie{};
}

// The machine's id as the library reads it.
std::optional<std::string> machineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        const ConfFile file = readFile(path, 256);
        if (file.kind == ConfFile::Kind::text) {
            std::string_view id(file.text);
            id = id.substr(0, std::min(id.find_first_of(" \t\r\n"), id.size()));
            if (!id.empty()) {
                return std::string(id);
            }
        }
    }
    return std::nullopt;
}

// A folder the library would take as it is: a folder (not a link to one) of the user's, with
// mode 0700.
bool ownPrivateFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 07777) == 0700;
}

std::string runtimePathForLibrary() {
    RuntimeSettings where;
    where.runtimePath = variable("PULSE_RUNTIME_PATH");
    where.runtimeDir = variable("XDG_RUNTIME_DIR");
    where.runtimeDirForeign = where.runtimeDir && foreign(*where.runtimeDir);
    where.configHome = variable("XDG_CONFIG_HOME");
    where.home = variable("HOME");
    where.oldStateFolder = where.home && ::access((*where.home + "/.pulse").c_str(), F_OK) == 0;
    where.machineId = machineId();
    const std::optional<RuntimeFolder> folder = libraryRuntimeFolder(where);
    if (!folder) {
        return std::string(noRuntimeFolder);
    }
    std::string path = folder->path;
    if (folder->link) {
        // The link is followed only when it is one and names a folder by its full path;
        // otherwise the library would make a new folder and link.
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) == target.size() ||
            target.front() != '/') {
            return std::string(noRuntimeFolder);
        }
        target.resize(static_cast<std::size_t>(length));
        path = std::move(target);
    }
    return ownPrivateFolder(path) ? path : std::string(noRuntimeFolder);
}

} // namespace

ClientSettings clientSettings() {
    ClientSettings settings;
    settings.server = variable("PULSE_SERVER");
    settings.runtimePath = variable("PULSE_RUNTIME_PATH");
    settings.runtimeDir = runtimeDir();
    settings.remoteDisplay = remoteDisplay();
    settings.configured = configured(userClientConf());
    return settings;
}

Cookie loadCookie() {
    return firstCookie(CookieSettings{
        variable("PULSE_COOKIE"), variable("XDG_CONFIG_HOME"), variable("HOME"), {}});
}

LibrarySettings librarySettings() {
    LibrarySettings settings;
    const ClientConf conf = userClientConf();
    settings.clientConf = libraryClientConf(conf.text);
    const std::optional<std::string> variableCookie = variable("PULSE_COOKIE");
    if (variableCookie && !variableCookie->empty()) {
        settings.variableCookie = cookieIn(*variableCookie);
    }
    settings.fileCookie =
        firstCookie(CookieSettings{std::nullopt, variable("XDG_CONFIG_HOME"), variable("HOME"),
                                   confValue(conf.text, "cookie-file")});
    settings.runtimePath = runtimePathForLibrary();
    settings.remoteDisplay = remoteDisplay();
    const std::optional<std::string> authority = variable("XAUTHORITY");
    const std::optional<std::string> home = variable("HOME");
    if (authority || home) {
        const ConfFile file = readFile(authority ? *authority : *home + "/.Xauthority", 0);
        settings.displayAuthoritySafe = file.kind != ConfFile::Kind::blocking;
    }
    return settings;
}

} // namespace voxwatch::pulse
