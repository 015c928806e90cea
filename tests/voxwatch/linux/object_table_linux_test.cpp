// The audio objects made up from a sound server's streams and from ALSA's PCMs: how they
// answer the reads, and what the unchanged decision makes of them.

#include "capturing.hpp"
#include "object_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace voxwatch {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Values = std::vector<std::uint32_t>;

Values read(ObjectTable& table, AudioObjectID object, Selector selector, Scope scope) {
    return prop<std::uint32_t>(table, object, selector, scope, 0u);
}

TEST(ObjectTable, AnswersWithTheStatusesOfMissingObjectsAndProperties) {
    ObjectTable table;
    table.set(5, devices, scopeGlobal, {7, 8, 9});
    std::uint32_t size = 0;

    EXPECT_EQ(table.dataSize(5, {devices, scopeGlobal, 0}, size), noErr);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(table.dataSize(6, {devices, scopeGlobal, 0}, size), badObject);
    EXPECT_EQ(table.dataSize(5, {devices, scopeInput, 0}, size), unknownProperty);
    EXPECT_EQ(table.dataSize(5, {deviceStreams, scopeGlobal, 0}, size), unknownProperty);
    EXPECT_EQ(table.dataSize(5, {devices, scopeGlobal, 1}, size), unknownProperty);
}

TEST(ObjectTable, WritesOnlyTheWholeValuesThatFitAndReportsTheBytes) {
    ObjectTable table;
    table.set(5, devices, scopeGlobal, {7, 8, 9});
    std::uint32_t buffer[3] = {0, 0, 0xAA};
    std::uint32_t size = 11; // room for two whole values

    EXPECT_EQ(table.data(5, {devices, scopeGlobal, 0}, size, buffer), noErr);
    EXPECT_EQ(size, 8u);
    EXPECT_THAT(buffer, ElementsAre(7u, 8u, 0xAAu));
}

TEST(ObjectTable, AnEmptyPropertyHasSizeZero) {
    ObjectTable table;
    table.set(5, deviceStreams, scopeOutput, {});
    std::uint32_t size = 99;

    EXPECT_EQ(table.dataSize(5, {deviceStreams, scopeOutput, 0}, size), noErr);
    EXPECT_EQ(size, 0u);
}

// Sources 0 and 5 are the monitors of the server's two outputs; the others are inputs.
const std::vector<std::uint32_t> monitors{0, 5};
constexpr std::uint32_t monitorSource = 0;
constexpr std::uint32_t otherMonitor = 5;
constexpr std::uint32_t micSource = 1;
constexpr std::uint32_t otherMic = 2;
constexpr std::optional<std::uint32_t> noSource;

struct ProcessCase {
    friend void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::vector<RecordingStream> streams;
    Values runningPerProcess; // the running-input value of each process object, in order
    std::vector<std::uint32_t> outputMonitors = monitors;
};

class ProcessObjects : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProcessObjects, OneObjectPerRecordingClient) {
    const ProcessCase& c = GetParam();
    ObjectTable table = processObjectTable(c.streams, c.outputMonitors);

    const Values processes = read(table, systemObject, processObjectList, scopeGlobal);
    Values running;
    for (AudioObjectID process : processes) {
        EXPECT_NE(process, systemObject);
        const Values value = read(table, process, processIsRunningInput, scopeGlobal);
        ASSERT_THAT(value, SizeIs(1));
        running.push_back(value[0]);
    }
    EXPECT_EQ(running, c.runningPerProcess);

    const bool anyRunning = std::find(running.begin(), running.end(), 1u) != running.end();
    EXPECT_EQ(capturing(true, systemObject, table), anyRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessObjects,
    ::testing::Values(
        ProcessCase{"NoStreams", {}, {}},
        ProcessCase{"RecordingTheMic", {{4, micSource, false}}, {1}},
        ProcessCase{"RecordingAMonitor", {{4, monitorSource, false}}, {0}},
        ProcessCase{"RecordingTheOtherMonitor", {{4, otherMonitor, false}}, {0}},
        ProcessCase{"CorkedOnTheMic", {{4, micSource, true}}, {0}},
        ProcessCase{"LinkedToNoSource", {{4, noSource, false}}, {0}},
        ProcessCase{"AnySourceButAMonitorIsReal", {{4, 9, false}}, {1}},
        ProcessCase{"NoOutputsSoNoMonitors", {{4, monitorSource, false}}, {1}, {}},
        ProcessCase{"OneClientCorkedMicAndLiveMonitor",
                    {{4, micSource, true}, {4, monitorSource, false}},
                    {0}},
        ProcessCase{"OneClientCorkedAndLiveMic", {{4, micSource, true}, {4, otherMic, false}}, {1}},
        ProcessCase{"ClientsInStreamOrder",
                    {{8, monitorSource, false}, {3, micSource, false}, {8, micSource, true}},
                    {0, 1}},
        ProcessCase{"ClientlessStreamsAreProcessesOfTheirOwn",
                    {{std::nullopt, micSource, true}, {std::nullopt, micSource, false}},
                    {0, 1}}),
    [](const auto& test) { return test.param.name; });

TEST(ProcessObjects, ObjectIdsAreDistinct) {
    ObjectTable table = processObjectTable(
        {{1, micSource, false}, {2, micSource, false}, {std::nullopt, micSource, false}}, monitors);
    Values ids = read(table, systemObject, processObjectList, scopeGlobal);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_THAT(ids, SizeIs(3));
}

TEST(ProcessObjects, OnlyStreamsNotCorkedAndLinkedToASourceAreLive) {
    EXPECT_FALSE(anyLive({}));
    EXPECT_FALSE(
        anyLive({{4, micSource, true}, {5, noSource, false}, {std::nullopt, noSource, true}}));
    EXPECT_TRUE(anyLive({{4, micSource, true}, {5, monitorSource, false}}));
    EXPECT_TRUE(anyLive({{std::nullopt, otherMic, false}}));
}

struct StatusCase {
    // The first line only: the name ends up on one line of the test list.
    friend void PrintTo(const StatusCase& c, std::ostream* os) {
        *os << '"' << c.text.substr(0, c.text.find('\n')) << '"';
    }
    std::string text;
    bool running;
};

class SubstreamStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SubstreamStatus, OnlyTheRunningStateCounts) {
    EXPECT_EQ(substreamRunning(GetParam().text), GetParam().running) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubstreamStatus,
    ::testing::Values(StatusCase{"closed\n", false},
                      StatusCase{"state: RUNNING\nowner_pid   : 812\ntrigger_time: 1.2\n", true},
                      StatusCase{"state: RUNNING", true},
                      StatusCase{"state: PREPARED\nowner_pid   : 812\n", false},
                      StatusCase{"state: XRUN\n", false}, StatusCase{"state: DRAINING\n", false},
                      StatusCase{"state: PAUSED\n", false}, StatusCase{"state: SETUP\n", false},
                      StatusCase{"owner_pid: 1\nstate: RUNNING\n", false},
                      StatusCase{"state: RUNNINGX\n", false}, StatusCase{"", false}));

TEST(DeviceObjects, CapturePcmsAreInputOnlyAndPlaybackPcmsOutputOnly) {
    ObjectTable table = deviceObjectTable(
        {{true, {"closed\n", "state: RUNNING\n"}}, {false, {"state: RUNNING\n"}}, {true, {}}});

    const Values ids = read(table, systemObject, devices, scopeGlobal);
    ASSERT_THAT(ids, SizeIs(3));
    EXPECT_THAT(read(table, ids[0], deviceStreams, scopeInput), SizeIs(2));
    EXPECT_THAT(read(table, ids[0], deviceStreams, scopeOutput), IsEmpty());
    EXPECT_THAT(read(table, ids[0], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(1u));
    EXPECT_THAT(read(table, ids[1], deviceStreams, scopeInput), IsEmpty());
    EXPECT_THAT(read(table, ids[1], deviceStreams, scopeOutput), SizeIs(1));
    EXPECT_THAT(read(table, ids[1], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(1u));
    EXPECT_THAT(read(table, ids[2], deviceStreams, scopeInput), IsEmpty());
    EXPECT_THAT(read(table, ids[2], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(0u));
}

struct DeviceCase {
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::vector<PcmDevice> pcms;
    bool capturing;
};

class DeviceObjects : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceObjects, OnlyARunningCapturePcmCounts) {
    ObjectTable table = deviceObjectTable(GetParam().pcms);
    EXPECT_EQ(capturing(false, systemObject, table), GetParam().capturing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceObjects,
    ::testing::Values(
        DeviceCase{"NoDevices", {}, false},
        DeviceCase{"CaptureClosed", {{true, {"closed\n"}}}, false},
        DeviceCase{"CaptureRunning", {{true, {"closed\n", "state: RUNNING\n"}}}, true},
        DeviceCase{"CapturePrepared", {{true, {"state: PREPARED\n"}}}, false},
        DeviceCase{
            "PlaybackRunning", {{false, {"state: RUNNING\n"}}, {true, {"closed\n"}}}, false}),
    [](const auto& test) { return test.param.name; });

} // namespace
} // namespace voxwatch
