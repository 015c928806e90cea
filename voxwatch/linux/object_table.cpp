/*
 * Turns recording streams or PCM devices into numbered objects with properties, and answers the
 * two-step property reads from them. For streams, `processes` first groups them by client and
 * works out one running flag per group; for PCMs, each device maps straight to one object. Both
 * builders list their ids on `systemObject` and then set properties under those same ids, so a
 * walk that starts at the system object can reach them. Reads go through `find`, which settles the
 * status before a size or any bytes are produced.
 */
#include "object_table.hpp"

#include "capturing.hpp"

#include <algorithm>
#include <cstring>

namespace voxwatch {
namespace {

// The first object id after the system object.
constexpr AudioObjectID firstObject = systemObject + 1;

// Gives consecutive ids from 2 up, since the system object is 1: a count of 3 gives 2, 3, 4, and 0
// gives an empty list.
std::vector<std::uint32_t> ids(std::size_t count) {
    std::vector<std::uint32_t> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = firstObject + static_cast<std::uint32_t>(i);
    }
    return result;
}

// A source that is not the monitor of an output is a real one: a microphone, a line input.
bool recordsFromRealSource(const RecordingStream& stream,
                           const std::vector<std::uint32_t>& monitors) {
    // `live` has to come first: it establishes that `source` holds a value before it is
    // dereferenced.
    return live(stream) &&
           std::find(monitors.begin(), monitors.end(), *stream.source) == monitors.end();
}

// A stream counts towards its client; a stream without one is a process of its own.
struct Process {
    std::optional<std::uint32_t> client;
    bool runningInput = false;
};

// Entries keep the order in which their first stream appears. With 4 as the only monitor, a corked
// stream of client 7, a client-less stream on source 4 and an uncorked stream of client 7 on
// source 3 give two entries: client 7 running input, and the client-less one not.
std::vector<Process> processes(const std::vector<RecordingStream>& streams,
                               const std::vector<std::uint32_t>& monitors) {
    std::vector<Process> result;
    for (const RecordingStream& stream : streams) {
        auto owner = std::find_if(result.begin(), result.end(), [&](const Process& p) {
            // Two empty optionals compare equal, so without the first test all client-less streams
            // would merge into one process.
            return stream.client && p.client == stream.client;
        });
        if (owner == result.end()) {
            owner = result.insert(result.end(), Process{stream.client, false});
        }
        // A flag already set stays set when a later stream of the same client is corked or records
        // a monitor.
        owner->runningInput = owner->runningInput || recordsFromRealSource(stream, monitors);
    }
    return result;
}

std::uint32_t flag(bool value) {
    return value ? 1u : 0u;
}

} // namespace

void ObjectTable::set(AudioObjectID object, Selector selector, Scope scope,
                      std::vector<std::uint32_t> values) {
    // Marking the object as known lets `find` tell a missing object from a missing property.
    objects_[object] = true;
    properties_[Key{object, selector, scope}] = std::move(values);
}

Status ObjectTable::find(AudioObjectID object, const PropertyAddress& address,
                         const std::vector<std::uint32_t>*& values) const {
    if (!objects_.contains(object)) {
        return badObject;
    }
    auto property = properties_.find(Key{object, address.selector, address.scope});
    if (property == properties_.end() || address.element != elementMain) {
        return unknownProperty;
    }
    values = &property->second;
    return noErr;
}

Status ObjectTable::dataSize(AudioObjectID object, const PropertyAddress& address,
                             std::uint32_t& size) const {
    const std::vector<std::uint32_t>* values = nullptr;
    const Status status = find(object, address, values);
    if (status == noErr) {
        size = static_cast<std::uint32_t>(values->size() * sizeof(std::uint32_t));
    }
    return status;
}

Status ObjectTable::data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                         void* out) const {
    const std::vector<std::uint32_t>* values = nullptr;
    const Status status = find(object, address, values);
    if (status != noErr) {
        return status;
    }
    // Rounds the room down to whole values: 10 bytes offered with 3 values stored gives 2 values,
    // and 8 goes back in `size`.
    const std::size_t fitting = std::min<std::size_t>(size / sizeof(std::uint32_t), values->size());
    if (fitting > 0) {
        std::memcpy(out, values->data(), fitting * sizeof(std::uint32_t));
    }
    size = static_cast<std::uint32_t>(fitting * sizeof(std::uint32_t));
    return noErr;
}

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
    const std::vector<std::uint32_t> objects = ids(found.size());
    ObjectTable table;
    table.set(systemObject, processObjectList, scopeGlobal, objects);
    for (std::size_t i = 0; i < found.size(); ++i) {
        table.set(objects[i], processIsRunningInput, scopeGlobal, {flag(found[i].runningInput)});
    }
    return table;
}

bool substreamRunning(std::string_view status) {
    const std::string_view firstLine = status.substr(0, status.find('\n'));
    return firstLine == "state: RUNNING";
}

ObjectTable deviceObjectTable(const std::vector<PcmDevice>& pcms) {
    const std::vector<std::uint32_t> objects = ids(pcms.size());
    ObjectTable table;
    table.set(systemObject, devices, scopeGlobal, objects);
    for (std::size_t i = 0; i < pcms.size(); ++i) {
        const PcmDevice& pcm = pcms[i];
        // Stream ids of their own are not needed: the decision only counts them.
        const std::vector<std::uint32_t> streams = ids(pcm.substreamStatus.size());
        // A capture PCM with two substreams gets the input list {2, 3} and an empty output list,
        // which is what passes the decision's input-only test.
        table.set(objects[i], deviceStreams, scopeInput,
                  pcm.capture ? streams : std::vector<std::uint32_t>{});
        table.set(objects[i], deviceStreams, scopeOutput,
                  pcm.capture ? std::vector<std::uint32_t>{} : streams);
        const bool running = std::any_of(pcm.substreamStatus.begin(), pcm.substreamStatus.end(),
                                         [](const std::string& s) { return substreamRunning(s); });
        table.set(objects[i], deviceIsRunningSomewhere, scopeGlobal, {flag(running)});
    }
    return table;
}

} // namespace voxwatch
