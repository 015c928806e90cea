#pragma once

// The notices one read of an inotify descriptor returned, as plain values.

#include <cstdint>
#include <string_view>
#include <vector>

namespace handpulse::linux_common {

struct WatchEvent {
    int watch = -1;         // the watch the notice is about
    std::uint32_t mask = 0; // what happened (IN_*)
    std::string_view name;  // the file in the watched folder, empty for the folder itself

    bool operator==(const WatchEvent&) const = default;
};

// The notices in `bytes`, in order. A name ends at its first NUL (the kernel pads names with
// them); a name that runs past the end is cut there, and a header cut short ends the list. The
// names point into `bytes`.
std::vector<WatchEvent> watchEvents(std::string_view bytes);

} // namespace handpulse::linux_common
