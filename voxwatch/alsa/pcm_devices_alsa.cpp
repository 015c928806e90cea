/*
 * Lays PCM devices out as the device, stream and running properties that the decision's device
 * walk reads. Each device takes the id at its own position in `objectIds`, its status texts settle
 * whether it runs, and the finished table is returned by value.
 */
#include "pcm_devices_alsa.hpp"

#include "capturing.hpp"

#include <algorithm>

namespace voxwatch {

bool substreamRunning(std::string_view status) {
    // Without a line feed `find` gives npos and the whole text is compared; an empty text counts
    // as not running.
    const std::string_view firstLine = status.substr(0, status.find('\n'));
    return firstLine == "state: RUNNING";
}

ObjectTable deviceObjectTable(const std::vector<PcmDevice>& pcms) {
    const std::vector<std::uint32_t> objects = objectIds(pcms.size());
    ObjectTable table;
    table.set(systemObject, devices, scopeGlobal, objects);
    for (std::size_t i = 0; i < pcms.size(); ++i) {
        const PcmDevice& pcm = pcms[i];
        // Stream ids of their own are not needed: the decision only counts them.
        const std::vector<std::uint32_t> streams = objectIds(pcm.substreamStatus.size());
        // The direction the PCM does not have is set to an empty list, so its size reads as 0 with
        // noErr.
        table.set(objects[i], deviceStreams, scopeInput,
                  pcm.capture ? streams : std::vector<std::uint32_t>{});
        table.set(objects[i], deviceStreams, scopeOutput,
                  pcm.capture ? std::vector<std::uint32_t>{} : streams);
        const bool running = std::any_of(pcm.substreamStatus.begin(), pcm.substreamStatus.end(),
                                         [](const std::string& s) { return substreamRunning(s); });
        table.set(objects[i], deviceIsRunningSomewhere, scopeGlobal, {flagValue(running)});
    }
    return table;
}

} // namespace voxwatch
