#include "watch_events_linux.hpp"

#include <algorithm>
#include <cstring>
#include <sys/inotify.h>

namespace handpulse::linux_common {

std::vector<WatchEvent> watchEvents(std::string_view bytes) {
    std::vector<WatchEvent> events;
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= bytes.size()) {
        // Copied out: the buffer a caller reads into need not be aligned for the header.
        inotify_event header{};
        std::memcpy(&header, bytes.data() + at, sizeof header);
        at += sizeof header;
        const std::size_t length = std::min<std::size_t>(header.len, bytes.size() - at);
        std::string_view name = bytes.substr(at, length);
        name = name.substr(0, name.find('\0'));
        at += length;
        events.push_back({header.wd, header.mask, name});
    }
    return events;
}

} // namespace handpulse::linux_common
