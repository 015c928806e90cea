#include "route_pulse.hpp"

#include "conf_lines_pulse.hpp"

#include <algorithm>
#include <array>

namespace voxwatch::pulse {
namespace {

// The carriage return lets client.conf lines ending in CR LF compare equal to the plain keys once
// trimmed.
constexpr std::string_view whiteSpace = " \t\n\r";

// The length of a Unix socket's path the kernel takes (sun_path, with its NUL).
constexpr std::size_t maxSocketPath = 107;

// The words are views into `text`, which must outlive them. Runs of white space give no empty
// words: " a  b " gives "a" and "b".
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(whiteSpace);
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find_first_of(whiteSpace), text.size());
        result.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return result;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A server entry that is a local socket: "unix:PATH" or a path alone.
std::optional<std::string_view> socketPath(std::string_view entry) {
    if (startsWith(entry, "unix:")) {
        return entry.substr(5);
    }
    if (startsWith(entry, "/")) {
        return entry;
    }
    return std::nullopt;
}

// An entry the library can try: any local one, and network ones of a sane length. A leading
// "{machine id}" only says which machine the entry is meant for.
bool libraryCanTry(std::string_view entry) {
    if (startsWith(entry, "{")) {
        const std::size_t close = entry.find('}');
        entry = close == std::string_view::npos ? std::string_view{} : entry.substr(close + 1);
    }
    if (socketPath(entry)) {
        return true;
    }
    // At most one prefix comes off, so that the limit applies to the host and its port:
    // "tcp4:host:4713" is measured as the 9 characters of "host:4713".
    for (std::string_view prefix : {"tcp:", "tcp4:", "tcp6:"}) {
        if (startsWith(entry, prefix)) {
            entry.remove_prefix(prefix.size());
            break;
        }
    }
    return entry.size() <= maxNetworkAddress;
}

Route library(std::optional<std::string> server = std::nullopt) {
    return Route{Route::Way::library, {}, std::move(server)};
}

// A single local socket named by an absolute path the kernel takes.
std::optional<std::string> onlySocket(std::string_view servers) {
    const std::vector<std::string_view> entries = words(servers);
    if (entries.size() != 1) {
        return std::nullopt;
    }
    // An entry starting with "{machine id}" matches neither local form, so it gives no path here
    // and stays with the library.
    const std::optional<std::string_view> path = socketPath(entries.front());
    if (!path || !startsWith(*path, "/") || path->size() > maxSocketPath) {
        return std::nullopt;
    }
    return std::string(*path);
}

} // namespace

std::optional<std::string> serversForLibrary(std::string_view servers) {
    std::string kept;
    for (std::string_view entry : words(servers)) {
        if (libraryCanTry(entry)) {
            kept += kept.empty() ? "" : " ";
            kept += entry;
        }
    }
    return kept.empty() ? std::nullopt : std::optional<std::string>(kept);
}

std::vector<std::string> cookieFiles(const CookieSettings& settings) {
    const auto given = [](const std::optional<std::string>& value) {
        return value && !value->empty();
    };
    std::optional<std::string> configFolder;
    if (given(settings.configHome)) {
        configFolder = *settings.configHome + "/pulse";
    } else if (given(settings.home)) {
        configFolder = *settings.home + "/.config/pulse";
    }
    std::vector<std::string> files;
    if (given(settings.cookieFile)) {
        files.push_back(*settings.cookieFile);
    }
    if (given(settings.confFile)) {
        if (startsWith(*settings.confFile, "/")) {
            files.push_back(*settings.confFile);
        } else if (configFolder) {
            files.push_back(*configFolder + "/" + *settings.confFile);
        }
    }
    if (configFolder) {
        files.push_back(*configFolder + "/cookie");
    }
    if (given(settings.home)) {
        files.push_back(*settings.home + "/.pulse-cookie");
    }
    return files;
}

std::optional<RuntimeFolder> libraryRuntimeFolder(const RuntimeSettings& settings) {
    if (settings.runtimePath) {
        return RuntimeFolder{*settings.runtimePath, false};
    }
    if (settings.runtimeDir) {
        if (settings.runtimeDirForeign) {
            return std::nullopt;
        }
        return RuntimeFolder{*settings.runtimeDir + "/pulse", false};
    }
    if (!settings.machineId || settings.machineId->empty() || !settings.home) {
        return std::nullopt;
    }
    std::string state;
    if (settings.oldStateFolder) {
        state = *settings.home + "/.pulse";
    } else if (settings.configHome && !settings.configHome->empty()) {
        state = *settings.configHome + "/pulse";
    } else {
        state = *settings.home + "/.config/pulse";
    }
    return RuntimeFolder{state + "/" + *settings.machineId + "-runtime", true};
}

std::optional<DisplaySocket> displaySocket(std::string_view display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, std::min(number.find('.'), number.size()));
    if (number.empty() || number.size() > 4 ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char digit : number) {
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (host.empty() || host == "unix") {
        return DisplaySocket{true, {}, value};
    }
    const bool numeric = host.find_first_not_of("0123456789.") == std::string_view::npos;
    if (host == "localhost" || numeric) {
        return DisplaySocket{false, std::string(host), value};
    }
    return std::nullopt;
}

bool setsConnection(std::string_view clientConf) {
    constexpr std::array<std::string_view, 4> keys{
        "default-server", "cookie-file", "auto-connect-localhost", "auto-connect-display"};
    bool sets = false;
    forEachLine(clientConf, [&](std::string_view line) {
        line = confLineContent(line);
        const std::string_view key = trimmed(line.substr(0, std::min(line.find('='), line.size())));
        sets = sets || startsWith(line, ".include") ||
               std::find(keys.begin(), keys.end(), key) != keys.end();
    });
    return sets;
}

// The library alone reads the X root window, and client.conf; whatever else PULSE_SERVER
// names than one local socket is left to it too.
Route route(const ClientSettings& settings) {
    const bool libraryKnowsMore = settings.remoteDisplay || settings.configured;
    if (settings.server) {
        std::optional<std::string> servers = serversForLibrary(*settings.server);
        if (!servers) {
            return Route{};
        }
        // Judged after filtering: a list of one overlong network entry and "/run/p" leaves a
        // single socket, which can be tried directly.
        std::optional<std::string> socket = onlySocket(*servers);
        if (socket && !libraryKnowsMore) {
            return Route{Route::Way::sockets, {std::move(*socket)}, std::nullopt};
        }
        return library(std::move(servers));
    }
    if (libraryKnowsMore || settings.runtimePath || !settings.runtimeDir ||
        !startsWith(*settings.runtimeDir, "/")) {
        return library();
    }
    // The suffix is 13 characters long, so a runtime folder of up to 94 fits the limit of 107.
    std::string user = *settings.runtimeDir + "/pulse/native";
    if (user.size() > maxSocketPath) {
        return library();
    }
    return Route{Route::Way::sockets, {std::move(user), std::string(systemSocket)}, std::nullopt};
}

} // namespace voxwatch::pulse
