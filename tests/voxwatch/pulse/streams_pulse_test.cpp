// The audio objects made up from a sound server's recording streams, and what the unchanged
// decision makes of them.

#include "capturing.hpp"
#include "streams_pulse.hpp"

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

// Reads every property as a list of 32-bit values, so an object list and a single flag come back
// in the same form, the flag as a list of one.
Values read(ObjectTable& table, AudioObjectID object, Selector selector, Scope scope) {
    return prop<std::uint32_t>(table, object, selector, scope, 0u);
}

// Sources 0 and 5 are the monitors of the server's two outputs; the others are inputs.
const std::vector<std::uint32_t> monitors{0, 5};
// These two must stay in step with the list above, and the two mics must stay out of it. Index 0
// is a real source here, so it must not be taken for an absent one.
constexpr std::uint32_t monitorSource = 0;
constexpr std::uint32_t otherMonitor = 5;
constexpr std::uint32_t micSource = 1;
constexpr std::uint32_t otherMic = 2;
// An empty optional, distinct from source 0.
constexpr std::optional<std::uint32_t> noSource;

// Each stream is written as client, source, corked.
struct ProcessCase {
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::vector<RecordingStream> streams;
    Values runningPerProcess; // the running-input value of each process object, in order
    // A case that leaves this out gets both monitors; an explicit empty list stands for a server
    // without any.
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
        // Stops the test before value[0] is read from an empty list.
        ASSERT_THAT(value, SizeIs(1));
        running.push_back(value[0]);
    }
    // Compares length and order too, so a missing, extra or misplaced process object fails.
    EXPECT_EQ(running, c.runningPerProcess);

    const bool anyRunning = std::find(running.begin(), running.end(), 1u) != running.end();
    EXPECT_EQ(capturing(true, systemObject, table), anyRunning);
}

// A process runs input if at least one of its streams is uncorked and linked to a source that is
// no monitor. In ClientsInStreamOrder, client 8 comes first with a live monitor and a corked mic,
// giving 0; client 3 has a live mic, giving 1. Client 8's second stream adds no object, though it
// is not next to the first.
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
    // adjacent_find compares only neighbours, so equal ids must first be brought together.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_THAT(ids, SizeIs(3));
}

// Many clients with streams in no order: each client is one process, in the order of its first
// stream, running input when any of its streams records a real source.
TEST(ProcessObjects, ManyClientsInterleavedAreEachOneProcess) {
    constexpr std::uint32_t clients = 20000;
    std::vector<RecordingStream> streams;
    for (std::uint32_t round = 0; round < 3; ++round) {
        for (std::uint32_t c = 0; c < clients; ++c) {
            const std::uint32_t client = round == 1 ? clients - 1 - c : c;
            // Only the third round's streams of clients divisible by 7 record the microphone.
            const bool mic = round == 2 && client % 7 == 0;
            streams.push_back({client, mic ? micSource : monitorSource, false});
        }
    }
    ObjectTable table = processObjectTable(streams, monitors);
    const Values processes = read(table, systemObject, processObjectList, scopeGlobal);
    ASSERT_THAT(processes, SizeIs(clients));
    for (std::uint32_t c = 0; c < clients; ++c) {
        EXPECT_EQ(read(table, processes[c], processIsRunningInput, scopeGlobal),
                  Values{c % 7 == 0 ? 1u : 0u})
            << "client " << c;
    }
}

// Monitors count as live here: anyLive is given no list of them.
TEST(ProcessObjects, OnlyStreamsNotCorkedAndLinkedToASourceAreLive) {
    EXPECT_FALSE(anyLive({}));
    EXPECT_FALSE(
        anyLive({{4, micSource, true}, {5, noSource, false}, {std::nullopt, noSource, true}}));
    EXPECT_TRUE(anyLive({{4, micSource, true}, {5, monitorSource, false}}));
    EXPECT_TRUE(anyLive({{std::nullopt, otherMic, false}}));
}

} // namespace
} // namespace voxwatch
