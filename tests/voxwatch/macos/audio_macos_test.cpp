// voxwatch's macOS backend (audio_macos.cpp) against the stand-in frameworks, run through the
// program's core: the version from the kernel, and every audio property read with its exact
// object, selector, scope, element, qualifier and room, on both paths of the decision.

#include "audio_platform.hpp"
#include "capturing.hpp"
#include "standin_fixture.hpp"

#include <cerrno>
#include <ostream>
#include <string>

namespace voxwatch {
namespace {

using namespace macos_standin;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* versionName = "kern.osproductversion";

// One run of the program's decision with the platform's own answers.
bool run() {
    platform::SystemReads reads;
    return capturing(hasProcessObjects(platform::runningVersion()), systemObject, reads);
}

std::string sizeRead(AudioObjectID object, const char* address) {
    return "AudioObjectGetPropertyDataSize(" + std::to_string(object) + ", " + address +
           ", 0, NULL)";
}

std::string dataRead(AudioObjectID object, const char* address, int room) {
    return "AudioObjectGetPropertyData(" + std::to_string(object) + ", " + address + ", 0, NULL, " +
           std::to_string(room) + " bytes)";
}

std::vector<std::string> audioCalls() {
    return callsTo({"AudioObjectGetPropertyDataSize", "AudioObjectGetPropertyData"});
}

class AudioTest : public StandinTest {
protected:
    void newSystem() { setSysctl(versionName, std::string("14.2.0\0", 7)); }
    void oldSystem() { setSysctl(versionName, std::string("13.6.7\0", 7)); }
};

// ---- the version ----

struct VersionCase {
    const char* name;
    std::string answer; // what the kernel writes, its NUL included when it sends one
    bool processObjects;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class VersionTest : public AudioTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, PicksThePathByTheKernelsVersionText) {
    setSysctl(versionName, GetParam().answer);
    EXPECT_EQ(hasProcessObjects(platform::runningVersion()), GetParam().processObjects);
    EXPECT_THAT(calls(),
                ElementsAre("sysctlbyname(\"kern.osproductversion\", buffer, 64, NULL, 0)"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VersionTest,
    ::testing::Values(VersionCase{"Exactly14_2", std::string("14.2\0", 5), true},
                      VersionCase{"Patch14_2_1", std::string("14.2.1\0", 7), true},
                      VersionCase{"Major15", std::string("15.0\0", 5), true},
                      VersionCase{"Patch14_1_2", std::string("14.1.2\0", 7), false},
                      VersionCase{"Major11", std::string("11.7.10\0", 8), false},
                      VersionCase{"WithoutNul", "14.3", true}, VersionCase{"Empty", "", false},
                      VersionCase{"NotAVersion", std::string("Sonoma\0", 7), false},
                      // 64 bytes and no room for more: every byte is taken, the text whole
                      VersionCase{"FillsTheBuffer", "15." + std::string(61, '1'), false},
                      // more than the buffer holds: the kernel refuses the read
                      VersionCase{"TooLong", "14.2." + std::string(70, '0'), false}),
    [](const ::testing::TestParamInfo<VersionCase>& tested) { return tested.param.name; });

TEST_F(AudioTest, AVersionTheKernelWillNotGiveMeansTheDevicePath) {
    failSysctl(versionName, ENOENT);
    setList(1, fourCC("dev#"), fourCC("glob"), {});
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(), ElementsAre(sizeRead(1, "{dev#, glob, 0}")));
}

// ---- the process path ----

TEST_F(AudioTest, AsksEachProcessInTurnAndStopsAtTheFirstRunningInput) {
    newSystem();
    setList(1, fourCC("prs#"), fourCC("glob"), {11, 12, 13});
    setList(11, fourCC("piri"), fourCC("glob"), {0});
    setList(12, fourCC("piri"), fourCC("glob"), {1});
    setList(13, fourCC("piri"), fourCC("glob"), {1});
    EXPECT_TRUE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 12),
                            sizeRead(11, "{piri, glob, 0}"), dataRead(11, "{piri, glob, 0}", 4),
                            sizeRead(12, "{piri, glob, 0}"), dataRead(12, "{piri, glob, 0}", 4)));
}

TEST_F(AudioTest, AProcessWhoseReadFailsDoesNotCount) {
    newSystem();
    setList(1, fourCC("prs#"), fourCC("glob"), {11, 12});
    failProperty(11, fourCC("piri"), fourCC("glob"), unknownProperty);
    setList(12, fourCC("piri"), fourCC("glob"), {0, 1}); // only the first value counts
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 8),
                            sizeRead(11, "{piri, glob, 0}"), sizeRead(12, "{piri, glob, 0}"),
                            dataRead(12, "{piri, glob, 0}", 8)));
}

TEST_F(AudioTest, AProcessListThatGrowsBetweenItsTwoReadsIsNoList) {
    newSystem();
    setList(1, fourCC("prs#"), fourCC("glob"), {11});
    changeAfterSizeRead(1, fourCC("prs#"), fourCC("glob"), {11, 12});
    setList(11, fourCC("piri"), fourCC("glob"), {1});
    setList(12, fourCC("piri"), fourCC("glob"), {1});
    // The data read answers "!siz" for the room the old size gave; the reader gives nothing.
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 4)));
}

TEST_F(AudioTest, AProcessListThatShrinksKeepsItsLengthWithTheFillValue) {
    newSystem();
    setList(1, fourCC("prs#"), fourCC("glob"), {11, 12});
    changeAfterSizeRead(1, fourCC("prs#"), fourCC("glob"), {12});
    setList(12, fourCC("piri"), fourCC("glob"), {0});
    // The element past the bytes written keeps the fill, 0, which is no audio object.
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 8),
                            sizeRead(12, "{piri, glob, 0}"), dataRead(12, "{piri, glob, 0}", 4),
                            sizeRead(0, "{piri, glob, 0}")));
}

TEST_F(AudioTest, TheRoomOfferedHoldsWholeElementsOnly) {
    newSystem();
    setProperty(1, fourCC("prs#"), fourCC("glob"), {11, 0, 0, 0, 0, 0}); // one id and two bytes
    // Offered the four bytes of the one whole element, the platform refuses the six.
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 4)));
}

TEST_F(AudioTest, APropertySmallerThanOneElementIsNotReadFurther) {
    newSystem();
    setList(1, fourCC("prs#"), fourCC("glob"), {11});
    setProperty(11, fourCC("piri"), fourCC("glob"), {1, 0, 0});
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(),
                ElementsAre(sizeRead(1, "{prs#, glob, 0}"), dataRead(1, "{prs#, glob, 0}", 4),
                            sizeRead(11, "{piri, glob, 0}")));
}

TEST_F(AudioTest, ANewSystemNeverReadsTheDeviceList) {
    newSystem();
    failProperty(1, fourCC("prs#"), fourCC("glob"), unknownProperty);
    setList(1, fourCC("dev#"), fourCC("glob"), {30});
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(), ElementsAre(sizeRead(1, "{prs#, glob, 0}")));
}

// ---- the device path ----

TEST_F(AudioTest, OnlyInputOnlyDevicesAreAskedWhetherTheyRun) {
    oldSystem();
    setList(1, fourCC("dev#"), fourCC("glob"), {30, 31, 32});
    // A headset: inputs and outputs, running; never counts.
    setList(30, fourCC("stm#"), fourCC("inpt"), {300});
    setList(30, fourCC("stm#"), fourCC("outp"), {301});
    setList(30, fourCC("gone"), fourCC("glob"), {1});
    // No streams at all: an empty list is read by size alone.
    setList(31, fourCC("stm#"), fourCC("inpt"), {});
    setList(31, fourCC("stm#"), fourCC("outp"), {});
    // A microphone; its output scope has no such property, which counts as no outputs.
    setList(32, fourCC("stm#"), fourCC("inpt"), {320, 321});
    failProperty(32, fourCC("stm#"), fourCC("outp"), unknownProperty);
    setList(32, fourCC("gone"), fourCC("glob"), {1});
    EXPECT_TRUE(run());
    EXPECT_THAT(
        audioCalls(),
        ElementsAreArray({sizeRead(1, "{dev#, glob, 0}"), dataRead(1, "{dev#, glob, 0}", 12),
                          sizeRead(30, "{stm#, inpt, 0}"), dataRead(30, "{stm#, inpt, 0}", 4),
                          sizeRead(30, "{stm#, outp, 0}"), dataRead(30, "{stm#, outp, 0}", 4),
                          sizeRead(31, "{stm#, inpt, 0}"), sizeRead(31, "{stm#, outp, 0}"),
                          sizeRead(32, "{stm#, inpt, 0}"), dataRead(32, "{stm#, inpt, 0}", 8),
                          sizeRead(32, "{stm#, outp, 0}"), sizeRead(32, "{gone, glob, 0}"),
                          dataRead(32, "{gone, glob, 0}", 4)}));
}

TEST_F(AudioTest, ADeviceWhoseRunningReadFailsAfterItsSizeDoesNotCount) {
    oldSystem();
    setList(1, fourCC("dev#"), fourCC("glob"), {32});
    setList(32, fourCC("stm#"), fourCC("inpt"), {320});
    setList(32, fourCC("stm#"), fourCC("outp"), {});
    setList(32, fourCC("gone"), fourCC("glob"), {1});
    failData(32, fourCC("gone"), fourCC("glob"), badPropertySize);
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls().back(), dataRead(32, "{gone, glob, 0}", 4));
}

TEST_F(AudioTest, NoAudioObjectsAtAll) {
    oldSystem();
    EXPECT_FALSE(run());
    EXPECT_THAT(audioCalls(), ElementsAre(sizeRead(1, "{dev#, glob, 0}")));
    EXPECT_THAT(faults(), IsEmpty());
}

} // namespace
} // namespace voxwatch
