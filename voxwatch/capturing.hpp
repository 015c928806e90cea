#pragma once

// The decision of voxwatch: is audio input being captured right now? Newer systems (14.2.0
// on) are asked, client process by client process, whether one is running input; older ones,
// input-only device by device, whether one is running anywhere.

#include "audio_prop.hpp"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace voxwatch {

inline constexpr AudioObjectID systemObject = 1;

inline constexpr Selector processObjectList = fourCC("prs#");
inline constexpr Selector processIsRunningInput = fourCC("piri");
inline constexpr Selector devices = fourCC("dev#");
inline constexpr Selector deviceStreams = fourCC("stm#");
inline constexpr Selector deviceIsRunningSomewhere = fourCC("gone");

inline constexpr Scope scopeInput = fourCC("inpt");
inline constexpr Scope scopeOutput = fourCC("outp");

namespace detail {

// A one-valued property that is set: the list is non-empty and its first element is not 0.
// Further elements do not count.
inline bool firstSet(const std::vector<std::uint32_t>& values) {
    return !values.empty() && values.front() != 0;
}

template <PropertyReads Reads>
bool anyProcessRunningInput(Reads& reads, AudioObjectID system) {
    for (AudioObjectID process : prop<std::uint32_t>(reads, system, processObjectList, 0u)) {
        if (firstSet(prop<std::uint32_t>(reads, process, processIsRunningInput, 0u))) {
            return true;
        }
    }
    return false;
}

template <PropertyReads Reads>
bool anyInputDeviceRunning(Reads& reads, AudioObjectID system) {
    for (AudioObjectID device : prop<std::uint32_t>(reads, system, devices, 0u)) {
        // Both scopes are read for every device before either count is looked at.
        const auto inputs = prop<std::uint32_t>(reads, device, deviceStreams, scopeInput, 0u);
        const auto outputs = prop<std::uint32_t>(reads, device, deviceStreams, scopeOutput, 0u);
        // A device that also plays (a headset, say) runs for its output as much as for its
        // input, so only input-only devices say anything about capture.
        if (inputs.empty() || !outputs.empty()) {
            continue;
        }
        if (firstSet(prop<std::uint32_t>(reads, device, deviceIsRunningSomewhere, 0u))) {
            return true;
        }
    }
    return false;
}

} // namespace detail

// Whether audio input is in use. `processObjects` is the version answer (14.2.0 or later):
// it picks the process walk, else the device walk; the two never mix. Each walk reads the
// lists of `system` in the order given and stops at the first object in use.
template <PropertyReads Reads>
bool capturing(bool processObjects, AudioObjectID system, Reads& reads) {
    return processObjects ? detail::anyProcessRunningInput(reads, system)
                          : detail::anyInputDeviceRunning(reads, system);
}

// The program's output line for the decision, line feed included.
constexpr std::string_view outputLine(bool on) {
    return on ? "1\n" : "0\n";
}

// Writes the output line to standard output as one item, at the stream's default buffering.
void writeLine(bool on);

// The bounds of a run, from its start: a run that has not begun its own line by `answerBy`
// (the sound server is given about a second) answers that nothing is capturing, and by
// `endBy` the process has ended, whatever it was waiting for.
inline constexpr std::chrono::milliseconds answerBy{1200};
inline constexpr std::chrono::milliseconds endBy{1400};

} // namespace voxwatch
