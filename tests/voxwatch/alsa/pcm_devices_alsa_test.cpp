// The audio objects made up from ALSA's PCMs, and what the unchanged decision makes of them.

#include "capturing.hpp"
#include "pcm_devices_alsa.hpp"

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

// Ids, stream lists and the running flag are all read as lists of 32-bit values, so a flag comes
// back as a list of one element.
Values read(ObjectTable& table, AudioObjectID object, Selector selector, Scope scope) {
    return prop<std::uint32_t>(table, object, selector, scope, 0u);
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

// The full text is added to the failure message because PrintTo shows its first line only.
TEST_P(SubstreamStatus, OnlyTheRunningStateCounts) {
    EXPECT_EQ(substreamRunning(GetParam().text), GetParam().running) << GetParam().text;
}

// The state has to be the whole first line: "state: RUNNINGX" does not count, nor does a RUNNING
// state on the second line. A text that ends without a newline still counts.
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

// The table is built from a capture PCM with two substreams, a playback PCM with one and a capture
// PCM with none; the ids are expected in that same order.
TEST(DeviceObjects, CapturePcmsAreInputOnlyAndPlaybackPcmsOutputOnly) {
    ObjectTable table = deviceObjectTable(
        {{true, {"closed\n", "state: RUNNING\n"}}, {false, {"state: RUNNING\n"}}, {true, {}}});

    const Values ids = read(table, systemObject, devices, scopeGlobal);
    // An ASSERT, since the lines below index ids[0] to ids[2] and must not run on a shorter list.
    ASSERT_THAT(ids, SizeIs(3));
    // There is one stream per substream whether it runs or not: the closed one is counted here
    // too.
    EXPECT_THAT(read(table, ids[0], deviceStreams, scopeInput), SizeIs(2));
    EXPECT_THAT(read(table, ids[0], deviceStreams, scopeOutput), IsEmpty());
    // One running substream out of two is enough to set the flag of the whole device.
    EXPECT_THAT(read(table, ids[0], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(1u));
    EXPECT_THAT(read(table, ids[1], deviceStreams, scopeInput), IsEmpty());
    EXPECT_THAT(read(table, ids[1], deviceStreams, scopeOutput), SizeIs(1));
    EXPECT_THAT(read(table, ids[1], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(1u));
    EXPECT_THAT(read(table, ids[2], deviceStreams, scopeInput), IsEmpty());
    // A device without substreams still answers the query, with 0 rather than with an empty list.
    EXPECT_THAT(read(table, ids[2], deviceIsRunningSomewhere, scopeGlobal), ElementsAre(0u));
}

struct DeviceCase {
    friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::vector<PcmDevice> pcms;
    bool capturing;
};

// The parameterized suite is registered as Cases/DeviceObjects, so it does not clash with the
// plain DeviceObjects test above.
class DeviceObjects : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceObjects, OnlyARunningCapturePcmCounts) {
    ObjectTable table = deviceObjectTable(GetParam().pcms);
    EXPECT_EQ(capturing(false, systemObject, table), GetParam().capturing);
}

// Each name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores. PlaybackRunning adds a closed capture PCM to show that the playback state does not
// carry over to it.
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
