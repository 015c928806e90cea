/*
 * Turns a list of recording streams into a table of processes, each flagged for whether it records
 * from a real input. Streams are first grouped by client, in the order they appear, and the groups
 * are then given ids and written to the table. A corked stream, or one without a source, still
 * gives its process an entry but does not set the flag.
 */
#include "streams_pulse.hpp"

#include "capturing.hpp"

#include <algorithm>

namespace voxwatch {
namespace {

// A source that is not the monitor of an output is a real one: a microphone, a line input.
bool recordsFromRealSource(const RecordingStream& stream,
                           const std::vector<std::uint32_t>& monitors) {
    // live() comes first: it makes sure there is a source before `*stream.source` is read.
    return live(stream) &&
           std::find(monitors.begin(), monitors.end(), *stream.source) == monitors.end();
}

// A stream counts towards its client; a stream without one is a process of its own.
struct Process {
    std::optional<std::uint32_t> client;
    bool runningInput = false;
};

std::vector<Process> processes(const std::vector<RecordingStream>& streams,
                               const std::vector<std::uint32_t>& monitors) {
    std::vector<Process> result;
    for (const RecordingStream& stream : streams) {
        auto owner = std::find_if(result.begin(), result.end(), [&](const Process& p) {
            // Two empty clients compare equal, so without the first test all streams lacking a
            // client would merge into one process.
            return stream.client && p.client == stream.client;
        });
        if (owner == result.end()) {
            owner = result.insert(result.end(), Process{stream.client, false});
        }
        owner->runningInput = owner->runningInput || recordsFromRealSource(stream, monitors);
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
