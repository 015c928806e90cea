// The microphone-in-use decision over scripted audio objects: its answer, and exactly which
// reads it makes in which order.

#include "capturing.hpp"
#include "os_version.hpp"
#include "scripted_objects.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace voxwatch {
namespace {

using ::testing::ElementsAreArray;
using testing_support::Read;
using testing_support::ScriptedObjects;

// The same id goes to capturing and into the scripted list properties, so a list read of any other
// object would not find the script.
constexpr AudioObjectID sys = systemObject;
using Values = std::vector<std::uint32_t>;

// These small builders spell out the reads a case expects. Each one fixes the selector and scope,
// so a case that names only an object id still checks the full address that was asked.
Read processList() {
    return {sys, processObjectList, scopeGlobal};
}
Read runningInput(AudioObjectID process) {
    return {process, processIsRunningInput, scopeGlobal};
}
Read deviceList() {
    return {sys, devices, scopeGlobal};
}
Read inputStreams(AudioObjectID device) {
    return {device, deviceStreams, scopeInput};
}
Read outputStreams(AudioObjectID device) {
    return {device, deviceStreams, scopeOutput};
}
Read runningSomewhere(AudioObjectID device) {
    return {device, deviceIsRunningSomewhere, scopeGlobal};
}

// A process whose running-input property holds `value` (none: the read fails).
struct Process {
    AudioObjectID id;
    // A whole vector rather than one number, so that a case can script an empty value or several
    // elements as well as a failed read.
    std::optional<std::vector<std::uint32_t>> value;
};

struct ProcessCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case name on failure, not
    // the raw bytes of the struct.
    friend void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::optional<std::vector<std::uint32_t>> list; // none: the list read fails
    // The order here only sets up the script. The expected order of reads follows the list
    // property: NoneRunning lists 12 before 11 and expects 12 to be asked first.
    std::vector<Process> processes;
    bool expected;
    std::vector<Read> reads;
};

class ProcessPath : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessPath, AsksProcessesInOrderUntilOneRunsInput) {
    const ProcessCase& c = GetParam();
    ScriptedObjects objects;
    // Leaving the property out of the script is what makes its read fail. An empty list is still
    // scripted, so the two cases reach capturing differently although both must answer false.
    if (c.list) {
        objects.give(sys, processObjectList, scopeGlobal, *c.list);
    }
    for (const Process& p : c.processes) {
        if (p.value) {
            objects.give(p.id, processIsRunningInput, scopeGlobal, *p.value);
        }
    }
    // The device path is scripted as busy, so reading it by mistake would show.
    objects.give(sys, devices, scopeGlobal, {9});
    // Device 9 has an input stream, no outputs and a running value of 1, so the device path would
    // answer true for it.
    objects.give(9, deviceStreams, scopeInput, {1});
    objects.give(9, deviceStreams, scopeOutput, {});
    objects.give(9, deviceIsRunningSomewhere, scopeGlobal, {1});

    // The first argument picks the path: true asks the process objects, false the devices.
    EXPECT_EQ(capturing(true, sys, objects), c.expected);
    // The match covers order and count, so one read too many fails the case even when the answer
    // is right.
    EXPECT_THAT(objects.reads(), ElementsAreArray(c.reads));
}

// In StopsAtFirstHit, 11 holds 0 and 12 holds 1, so 13 must not be read although it holds 1 too.
// The first element decides: {0, 1} is not running, while {7, 0} is, since any nonzero value
// counts. A failed or empty value moves on to the next process. The case names become test names,
// so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessPath,
    ::testing::Values(ProcessCase{"EmptyList", Values{}, {}, false, {processList()}},
                      ProcessCase{"ListReadFails", std::nullopt, {}, false, {processList()}},
                      ProcessCase{"StopsAtFirstHit",
                                  Values{11, 12, 13},
                                  {{11, Values{0}}, {12, Values{1}}, {13, Values{1}}},
                                  true,
                                  {processList(), runningInput(11), runningInput(12)}},
                      ProcessCase{"FailedReadIsNotRunning",
                                  Values{11, 12},
                                  {{11, std::nullopt}, {12, Values{1}}},
                                  true,
                                  {processList(), runningInput(11), runningInput(12)}},
                      ProcessCase{"OnlyTheFirstElementCounts",
                                  Values{11},
                                  {{11, Values{0, 1}}},
                                  false,
                                  {processList(), runningInput(11)}},
                      ProcessCase{"EmptyValueIsNotRunning",
                                  Values{11, 12},
                                  {{11, Values{}}, {12, Values{7, 0}}},
                                  true,
                                  {processList(), runningInput(11), runningInput(12)}},
                      ProcessCase{"NoneRunning",
                                  Values{12, 11},
                                  {{11, Values{0}}, {12, Values{0}}},
                                  false,
                                  {processList(), runningInput(12), runningInput(11)}}),
    [](const auto& test) { return test.param.name; });

// A device with its two stream lists and its running-somewhere value (none: the read fails).
struct Device {
    AudioObjectID id;
    // An empty list and a failed read are separate inputs, yet both leave the device without
    // inputs and so out of the count.
    std::optional<std::vector<std::uint32_t>> inputs;
    // A failed read here works in the device's favour: it counts as no outputs, so the device can
    // still be taken for a microphone.
    std::optional<std::vector<std::uint32_t>> outputs;
    std::optional<std::vector<std::uint32_t>> running;
};

struct DeviceCase {
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::optional<std::vector<std::uint32_t>> list;
    std::vector<Device> devices;
    bool expected;
    std::vector<Read> reads;
};

class DevicePath : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DevicePath, AsksInputOnlyDevicesInOrderUntilOneRuns) {
    const DeviceCase& c = GetParam();
    ScriptedObjects objects;
    if (c.list) {
        objects.give(sys, devices, scopeGlobal, *c.list);
    }
    for (const Device& d : c.devices) {
        // Each of the three properties is scripted on its own, so one read can fail while the
        // device's others succeed.
        if (d.inputs) {
            objects.give(d.id, deviceStreams, scopeInput, *d.inputs);
        }
        if (d.outputs) {
            objects.give(d.id, deviceStreams, scopeOutput, *d.outputs);
        }
        if (d.running) {
            objects.give(d.id, deviceIsRunningSomewhere, scopeGlobal, *d.running);
        }
    }
    // The process path is scripted as busy, so reading it by mistake would show.
    objects.give(sys, processObjectList, scopeGlobal, {5});
    // Process 5 runs input, so the process path would answer true.
    objects.give(5, processIsRunningInput, scopeGlobal, {1});

    EXPECT_EQ(capturing(false, sys, objects), c.expected);
    EXPECT_THAT(objects.reads(), ElementsAreArray(c.reads));
}

// Both stream lists are read for every device reached, even when the inputs are empty or failed.
// The running value is read only when there are inputs and no outputs: device 21 with inputs {100}
// and outputs {200} stops after two stream reads. In the last case 21 fails its running read, 22
// answers 1, and 23 is never touched.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePath,
    ::testing::Values(
        DeviceCase{"EmptyList", Values{}, {}, false, {deviceList()}},
        DeviceCase{"ListReadFails", std::nullopt, {}, false, {deviceList()}},
        DeviceCase{"InputOnlyDeviceRunning",
                   Values{21},
                   {{21, Values{100, 101}, Values{}, Values{1}}},
                   true,
                   {deviceList(), inputStreams(21), outputStreams(21), runningSomewhere(21)}},
        DeviceCase{"DeviceWithOutputsNeverCounts",
                   Values{21},
                   {{21, Values{100}, Values{200}, Values{1}}},
                   false,
                   {deviceList(), inputStreams(21), outputStreams(21)}},
        DeviceCase{"NoInputsStillReadsOutputs",
                   Values{21},
                   {{21, Values{}, Values{}, Values{1}}},
                   false,
                   {deviceList(), inputStreams(21), outputStreams(21)}},
        DeviceCase{"FailedInputReadSkipsTheDevice",
                   Values{21},
                   {{21, std::nullopt, Values{}, Values{1}}},
                   false,
                   {deviceList(), inputStreams(21), outputStreams(21)}},
        DeviceCase{"FailedOutputReadCountsAsNoOutputs",
                   Values{21},
                   {{21, Values{100}, std::nullopt, Values{1}}},
                   true,
                   {deviceList(), inputStreams(21), outputStreams(21), runningSomewhere(21)}},
        DeviceCase{
            "NoneRunning",
            Values{21, 22},
            {{21, Values{100}, Values{}, Values{0}}, {22, Values{100}, Values{}, Values{0, 1}}},
            false,
            {deviceList(), inputStreams(21), outputStreams(21), runningSomewhere(21),
             inputStreams(22), outputStreams(22), runningSomewhere(22)}},
        DeviceCase{"FailedRunningReadIsNotRunning",
                   Values{21, 22, 23},
                   {{21, Values{100}, Values{}, std::nullopt},
                    {22, Values{100}, Values{}, Values{1}},
                    {23, Values{100}, Values{}, Values{1}}},
                   true,
                   {deviceList(), inputStreams(21), outputStreams(21), runningSomewhere(21),
                    inputStreams(22), outputStreams(22), runningSomewhere(22)}}),
    [](const auto& test) { return test.param.name; });

TEST(Capturing, OutputLineIsOneDigitAndALineFeed) {
    EXPECT_EQ(outputLine(true), "1\n");
    EXPECT_EQ(outputLine(false), "0\n");
}

struct VersionCase {
    friend void PrintTo(const VersionCase& c, std::ostream* os) {
        *os << c.running.major << "." << c.running.minor << "." << c.running.patch;
    }
    Version running;
    bool processObjects;
};

class VersionAnswer : public ::testing::TestWithParam<VersionCase> {};

// The boundary is inclusive: 14.2.0 itself already has process objects.
TEST_P(VersionAnswer, ProcessObjectsFrom14_2_0On) {
    const Version v = GetParam().running;
    EXPECT_EQ(hasProcessObjects(v), GetParam().processObjects)
        << v.major << "." << v.minor << "." << v.patch;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionAnswer,
    ::testing::Values(VersionCase{{14, 2, 0}, true}, VersionCase{{14, 2, 1}, true},
                      VersionCase{{14, 3, 0}, true}, VersionCase{{15, 0, 0}, true},
                      VersionCase{{26, 0, 0}, true}, VersionCase{{14, 1, 0}, false},
                      VersionCase{{14, 1, 99}, false}, VersionCase{{14, 0, 5}, false},
                      VersionCase{{13, 6, 0}, false}, VersionCase{{13, 99, 99}, false},
                      VersionCase{{11, 0, 0}, false}, VersionCase{{0, 0, 0}, false}));

struct ParseCase {
    // The quotes keep the empty text visible in a failure message.
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
    std::string text;
    Version expected;
};

class VersionText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionText, ParsesDottedNumbers) {
    EXPECT_EQ(parseVersion(GetParam().text), GetParam().expected) << GetParam().text;
}

// Missing parts become 0, so "15" gives 15.0.0. Anything malformed gives 0.0.0 as a whole, never
// the parts read so far: "14.2a" does not become 14.2.0. 4294967296 is one more than 32 bits can
// hold, so it must be refused and not wrap round to 0.
INSTANTIATE_TEST_SUITE_P(Cases, VersionText,
                         ::testing::Values(ParseCase{"14.2.1", {14, 2, 1}},
                                           ParseCase{"14.2", {14, 2, 0}},
                                           ParseCase{"15", {15, 0, 0}},
                                           ParseCase{"10.16", {10, 16, 0}}, ParseCase{"", {}},
                                           ParseCase{"14.", {}}, ParseCase{".2", {}},
                                           ParseCase{"14.2.0.1", {}}, ParseCase{"14.2a", {}},
                                           ParseCase{"-14.2", {}}, ParseCase{"4294967296.0", {}}));

} // namespace
} // namespace voxwatch
