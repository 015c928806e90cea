#include "client_conf_pulse.hpp"

#include "conf_lines_pulse.hpp"
#include "route_pulse.hpp"

#include <algorithm>
#include <array>

namespace voxwatch::pulse {
namespace {

constexpr std::string_view includePrefix = ".include ";

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

class Reader {
public:
    Reader(const ReadConfFile& read, const ListFolder& list) : read_(read), list_(list) {}

    // The text of one file with its includes in place, or nothing when it is not there.
    std::optional<std::string> file(const std::string& path, int depth) {
        if (depth > maxIncludeDepth || filesRead_ == maxConfFiles) {
            conf_.safe = false;
            return std::string{};
        }
        ++filesRead_;
        ConfFile found = read_(path);
        switch (found.kind) {
        case ConfFile::Kind::missing:
            return std::nullopt;
        case ConfFile::Kind::unreadable:
            return std::string{};
        case ConfFile::Kind::blocking:
            conf_.safe = false;
            return std::string{};
        case ConfFile::Kind::text:
            break;
        }
        std::string text;
        forEachLine(found.text, [&](std::string_view line) {
            const std::string_view setting = confLineContent(line);
            if (setting.substr(0, includePrefix.size()) == includePrefix) {
                std::string included(trimmed(setting.substr(includePrefix.size())));
                if (included.empty() || included.front() != '/') {
                    included = folderOf(path) + "/" + included;
                }
                text += file(included, depth + 1).value_or(std::string{});
            } else {
                text += line;
                text += '\n';
            }
        });
        return text;
    }

    // The files of the folder beside the main file, in the order of their names.
    void folder(const std::string& path) {
        std::vector<std::string> names = list_(path);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (name.size() > 5 && name.ends_with(".conf")) {
                conf_.text += file(path + "/" + name, 1).value_or(std::string{});
            }
        }
    }

    ClientConf conf_;

private:
    const ReadConfFile& read_;
    const ListFolder& list_;
    int filesRead_ = 0;
};

} // namespace

std::vector<std::string> clientConfCandidates(const ConfLocations& locations) {
    if (locations.clientConfig) {
        return {*locations.clientConfig};
    }
    std::vector<std::string> candidates;
    if (locations.configPath) {
        candidates.push_back(*locations.configPath + "/client.conf");
    } else if (locations.home) {
        candidates.push_back(*locations.home + "/.pulse/client.conf");
        candidates.push_back(*locations.home + "/.config/pulse/client.conf");
    }
    candidates.emplace_back(systemClientConf);
    return candidates;
}

ClientConf readClientConf(const std::vector<std::string>& candidates, const ReadConfFile& read,
                          const ListFolder& list) {
    Reader reader(read, list);
    for (const std::string& path : candidates) {
        if (std::optional<std::string> text = reader.file(path, 0)) {
            reader.conf_.text = std::move(*text);
            reader.folder(path + ".d");
            break;
        }
    }
    return reader.conf_;
}

std::optional<std::string> confValue(std::string_view text, std::string_view key) {
    std::optional<std::string> value;
    forEachLine(text, [&](std::string_view line) {
        const std::string_view setting = confLineContent(line);
        const std::size_t equals = setting.find('=');
        if (equals != std::string_view::npos && trimmed(setting.substr(0, equals)) == key) {
            value = std::string(trimmed(setting.substr(equals + 1)));
        }
    });
    return value;
}

std::string libraryClientConf(std::string_view settings) {
    std::string conf = "enable-shm = no\n";
    if (const auto server = confValue(settings, "default-server")) {
        if (const auto kept = serversForLibrary(*server)) {
            conf += "default-server = " + *kept + "\n";
        }
    }
    for (std::string_view key : {"auto-connect-localhost", "auto-connect-display"}) {
        if (const auto value = confValue(settings, key)) {
            conf += std::string(key) + " = " + *value + "\n";
        }
    }
    return conf;
}

} // namespace voxwatch::pulse
