#include "procfs_alsa.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace voxwatch::alsa {
namespace {

// The number after `prefix` in a name such as "card0", "pcm3c" or "sub1", and what follows it.
std::optional<std::pair<unsigned, std::string_view>> numbered(std::string_view name,
                                                              std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    unsigned value = 0;
    auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc{} || stop == name.data()) {
        return std::nullopt;
    }
    return std::pair{value, name.substr(static_cast<std::size_t>(stop - name.data()))};
}

struct NumberedFolder {
    unsigned number = 0;
    std::string rest; // what follows the number: "c" or "p" for a PCM
    std::string path;

    bool operator<(const NumberedFolder& other) const {
        return std::tie(number, rest) < std::tie(other.number, other.rest);
    }
};

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folders in `folder` named `prefix` and a number, by number and then by what follows.
std::vector<NumberedFolder> numberedFolders(const std::string& folder, std::string_view prefix) {
    std::vector<NumberedFolder> found;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        auto number = numbered(name, prefix);
        const std::string path = folder + "/" + name;
        if (number && isFolder(path)) {
            found.push_back({number->first, std::string(number->second), path});
        }
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

// The whole of a small file; empty when it cannot be read.
std::string readText(const std::string& file) {
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

PcmDevice pcmDevice(const std::string& folder, bool capture) {
    PcmDevice pcm;
    pcm.capture = capture;
    for (const NumberedFolder& sub : numberedFolders(folder, "sub")) {
        if (sub.rest.empty()) {
            pcm.substreamStatus.push_back(readText(sub.path + "/status"));
        }
    }
    return pcm;
}

// The PCMs of one card, by device number, capture ("c") before playback ("p").
void addCardDevices(const std::string& card, std::vector<PcmDevice>& pcms) {
    for (const NumberedFolder& pcm : numberedFolders(card, "pcm")) {
        if (pcm.rest == "c" || pcm.rest == "p") {
            pcms.push_back(pcmDevice(pcm.path, pcm.rest == "c"));
        }
    }
}

} // namespace

std::vector<PcmDevice> alsaDevices(const std::string& asound) {
    std::vector<PcmDevice> pcms;
    for (const NumberedFolder& card : numberedFolders(asound, "card")) {
        if (card.rest.empty()) {
            addCardDevices(card.path, pcms);
        }
    }
    return pcms;
}

} // namespace voxwatch::alsa
