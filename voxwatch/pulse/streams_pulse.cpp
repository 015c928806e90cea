#include "streams_pulse.hpp"

#include "capturing.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace voxwatch {
namespace {

// A stream counts towards its client; a stream without one is a process of its own.
struct Process {
    std::optional<std::uint32_t> client;
    bool runningInput = false;
};

// The processes in the order their first streams come; each stream is matched to its client
// and each live one's source to the monitors by a look-up, so that a server listing many
// streams of many clients costs no more than sorting them would.
std::vector<Process> processes(const std::vector<RecordingStream>& streams,
                               const std::vector<std::uint32_t>& monitors) {
    const std::unordered_set<std::uint32_t> monitorSet(monitors.begin(), monitors.end());
    std::unordered_map<std::uint32_t, std::size_t> byClient;
    std::vector<Process> result;
    for (const RecordingStream& stream : streams) {
        std::size_t owner = result.size();
        if (stream.client) {
            owner = byClient.try_emplace(*stream.client, result.size()).first->second;
        }
        if (owner == result.size()) {
            result.push_back(Process{stream.client, false});
        }
        // A source that is not the monitor of an output is a real one: a microphone, a line
        // input.
        result[owner].runningInput =
            result[owner].runningInput || (live(stream) && !monitorSet.contains(*stream.source));
    }
    return result;
}

} // namespace

bool live(const RecordingStream& stream) {
    return !stream.corked && stream.source.has_value();
}

bool anyLive(const std::vector<RecordingStream>& streams) {
    return std::any_of(streams.begin(), streams.end(),
                       [](const RecordingStream& s) { return live(s); });
}

ObjectTable processObjectTable(const std::vector<RecordingStream>& streams,
                               const std::vector<std::uint32_t>& monitors) {
    const std::vector<Process> found = processes(streams, monitors);
    // objects[i] below stands for found[i], so there must be an id for each process.
    const std::vector<std::uint32_t> objects = objectIds(found.size());
    ObjectTable table;
    table.set(systemObject, processObjectList, scopeGlobal, objects);
    for (std::size_t i = 0; i < found.size(); ++i) {
        table.set(objects[i], processIsRunningInput, scopeGlobal,
                  {flagValue(found[i].runningInput)});
    }
    return table;
}

} // namespace voxwatch
