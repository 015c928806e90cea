// The Linux backend's reader of ALSA's procfs folder, on trees the fuzzer lays out: folder
// names with any number after "card", "pcm" and "sub" (leading zeros, numbers too large for 32
// bits, signs, spaces, stray suffixes), files where folders belong, missing or unreadable
// status files, status texts of any bytes and length, other files next to them, and a link to
// a card folder as /proc/asound has. The devices read must be those a plain model of the tree
// gives, in its order, and the decision over them must say whether a capture device runs.

#include "capturing.hpp"
#include "procfs_alsa.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;

// The tree of the failing input, so that a crash report shows what was read.
void showTree(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::fprintf(stderr, "  %s%s\n", fs::relative(entry.path(), root).c_str(),
                     entry.is_symlink()     ? " (link)"
                     : entry.is_directory() ? "/"
                                            : "");
    }
}

void require(bool condition, const char* what, const fs::path& root) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s, in the tree\n", what);
        showTree(root);
        std::abort();
    }
}

// A private folder for one input's tree, removed with the tree when the input is done (the
// fuzzer may end the process without running exit handlers). tmpfs where there is one: the
// target makes and removes a tree for every input.
class WorkFolder {
public:
    WorkFolder() {
        const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/alsa-tree-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The number and what follows it, for a name made of `prefix`, decimal digits whose value fits
// in 32 bits, and anything after them.
std::optional<std::pair<std::uint32_t, std::string>> numberedName(const std::string& name,
                                                                  const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    std::size_t at = prefix.size();
    std::uint64_t value = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(name[at] - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
        ++at;
    }
    if (at == prefix.size()) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::uint32_t>(value), name.substr(at)};
}

// A name for an entry of a folder: mostly `prefix`, a number and a suffix, sometimes anything.
std::string entryName(FuzzedDataProvider& data, const std::string& prefix,
                      const std::vector<std::string>& suffixes) {
    std::string name = data.ConsumeBool() ? prefix : data.ConsumeRandomLengthString(8);
    switch (data.ConsumeIntegralInRange(0, 5)) {
    case 0:
        name += std::to_string(data.ConsumeIntegralInRange(0, 40));
        break;
    case 1:
        name += "00" + std::to_string(data.ConsumeIntegralInRange(0, 9));
        break;
    case 2:
        name += std::to_string(
            data.ConsumeIntegralInRange<std::uint64_t>(4294967290ull, 99999999999ull));
        break;
    case 3:
        name += data.PickValueInArray({"+1", "-1", " 2", "0x3", ""});
        break;
    default:
        name += data.ConsumeRandomLengthString(6);
        break;
    }
    name += data.ConsumeBool()
                ? suffixes[data.ConsumeIntegralInRange<std::size_t>(0, suffixes.size() - 1)]
                : data.ConsumeRandomLengthString(3);
    // What a file name cannot hold.
    std::erase_if(name, [](char c) { return c == '/' || c == '\0'; });
    if (name.empty() || name == "." || name == ".." || name.size() > 200) {
        return "x";
    }
    return name;
}

// One folder level of the model: the entries that count, by the order the reader keeps.
template <class Node>
using Level = std::map<std::tuple<std::uint32_t, std::string>, Node>;

struct Pcm {
    bool capture = false;
    Level<std::string> substreams; // status text of each
};
struct Card {
    Level<Pcm> pcms;
};

// Makes `name` in `folder` as a folder, or as a file where the fuzzer says so; true when a
// folder was made. A name already taken is left alone.
bool makeEntry(FuzzedDataProvider& data, const fs::path& folder, const std::string& name) {
    const fs::path path = folder / name;
    if (fs::exists(fs::symlink_status(path))) {
        return false;
    }
    if (data.ConsumeIntegralInRange(0, 7) == 0) {
        std::ofstream(path) << data.ConsumeRandomLengthString(16);
        return false;
    }
    fs::create_directory(path);
    return true;
}

std::string statusText(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return "closed\n";
    case 1:
        return "state: RUNNING\nowner_pid   : 1\n";
    case 2:
        return std::string("state: ") +
               data.PickValueInArray({"PREPARED", "XRUN", "RUNNING ", "RUNNING\r", "running"}) +
               "\n";
    case 3:
        // Longer than one read of the reader.
        return std::string(4096 + data.ConsumeIntegralInRange<std::size_t>(0, 5000), 's');
    default:
        return data.ConsumeRandomLengthString(300);
    }
}

void addSubstreams(FuzzedDataProvider& data, const fs::path& folder, Pcm& pcm) {
    const int count = data.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        const std::string name = entryName(data, "sub", {""});
        const auto key = numberedName(name, "sub");
        // Two folders for one number (sub1 and sub01) are not in any real tree, and the
        // reader's order between them is not defined.
        if (key && pcm.substreams.contains(*key)) {
            continue;
        }
        const bool counts = key && key->second.empty();
        if (!makeEntry(data, folder, name)) {
            continue;
        }
        std::string status;
        switch (data.ConsumeIntegralInRange(0, 5)) {
        case 0: // no status file: read as empty
            break;
        case 1: // a folder where the file belongs: read as empty
            fs::create_directory(folder / name / "status");
            break;
        default:
            status = statusText(data);
            std::ofstream(folder / name / "status", std::ios::binary) << status;
            break;
        }
        std::ofstream(folder / name / "hw_params") << "closed\n";
        if (counts) {
            pcm.substreams[*key] = status;
        }
    }
}

void addPcms(FuzzedDataProvider& data, const fs::path& folder, Card& card) {
    const int count = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const std::string name = entryName(data, "pcm", {"c", "p", "", "x", "cp"});
        const auto key = numberedName(name, "pcm");
        if (key && card.pcms.contains(*key)) {
            continue;
        }
        const bool counts = key && (key->second == "c" || key->second == "p");
        if (!makeEntry(data, folder, name)) {
            continue;
        }
        std::ofstream(folder / name / "info") << "card: 0\n";
        Pcm pcm;
        pcm.capture = key && key->second == "c";
        addSubstreams(data, folder / name, pcm);
        if (counts) {
            card.pcms[*key] = pcm;
        }
    }
}

Level<Card> layOutTree(FuzzedDataProvider& data, const fs::path& root) {
    Level<Card> cards;
    std::vector<std::pair<std::string, Card>> made;
    const int count = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const std::string name = entryName(data, "card", {""});
        const auto key = numberedName(name, "card");
        if (key && cards.contains(*key)) {
            continue;
        }
        const bool counts = key && key->second.empty();
        if (!makeEntry(data, root, name)) {
            continue;
        }
        std::ofstream(root / name / "id") << "PCH\n";
        Card card;
        addPcms(data, root / name, card);
        made.emplace_back(name, card);
        if (counts) {
            cards[*key] = card;
        }
    }
    // A link named like a card, to one of the card folders, counts as that card.
    if (!made.empty() && data.ConsumeBool()) {
        const auto& [target, card] =
            made[data.ConsumeIntegralInRange<std::size_t>(0, made.size() - 1)];
        const std::string name = "card" + std::to_string(data.ConsumeIntegralInRange(0, 40));
        const auto key = numberedName(name, "card");
        if (!fs::exists(fs::symlink_status(root / name)) && !cards.contains(*key)) {
            fs::create_directory_symlink(target, root / name);
            cards[*key] = card;
        }
    }
    std::ofstream(root / "cards") << data.ConsumeRandomLengthString(40);
    return cards;
}

std::vector<PcmDevice> modelDevices(const Level<Card>& cards) {
    std::vector<PcmDevice> devices;
    for (const auto& [cardKey, card] : cards) {
        for (const auto& [pcmKey, pcm] : card.pcms) {
            PcmDevice device;
            device.capture = pcm.capture;
            for (const auto& [subKey, status] : pcm.substreams) {
                device.substreamStatus.push_back(status);
            }
            devices.push_back(device);
        }
    }
    return devices;
}

bool modelCapturing(const std::vector<PcmDevice>& devices) {
    for (const PcmDevice& device : devices) {
        for (const std::string& status : device.substreamStatus) {
            const std::string firstLine = status.substr(0, status.find('\n'));
            if (device.capture && firstLine == "state: RUNNING") {
                return true;
            }
        }
    }
    return false;
}

} // namespace
} // namespace voxwatch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace voxwatch;
    FuzzedDataProvider data(bytes, size);
    const WorkFolder work;
    const fs::path root = work.path() / "asound";
    fs::create_directory(root);

    const std::vector<PcmDevice> expected = modelDevices(layOutTree(data, root));
    const std::vector<PcmDevice> found = alsa::alsaDevices(root.string());

    require(found.size() == expected.size(), "one device per capture or playback PCM folder", root);
    for (std::size_t i = 0; i < found.size(); ++i) {
        require(found[i].capture == expected[i].capture, "direction from the folder name", root);
        require(found[i].substreamStatus == expected[i].substreamStatus,
                "each substream's status text, by substream number", root);
    }
    ObjectTable table = deviceObjectTable(found);
    require(capturing(false, systemObject, table) == modelCapturing(expected),
            "capturing when a capture substream is RUNNING", root);
    return 0;
}
