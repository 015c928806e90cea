// The Linux backend's reader of ALSA's procfs tree, on small trees laid out like /proc/asound.

#include "capturing.hpp"
#include "procfs_alsa.hpp"
#include "temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace voxwatch {
namespace {

namespace fs = std::filesystem;
using alsa::alsaDevices;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* closed = "closed\n";
// The second line lets the listing test check that a status text is kept whole, not cut after the
// state.
constexpr const char* running = "state: RUNNING\nowner_pid   : 4242\n";
constexpr const char* prepared = "state: PREPARED\nowner_pid   : 4242\n";
constexpr const char* xrun = "state: XRUN\nowner_pid   : 4242\n";

// GoogleTest makes a new fixture object for each test, so each one starts with an empty tree of
// its own.
class AlsaTree : public ::testing::Test {
protected:
    const fs::path& root() const { return dir_.path(); }

    // Writes `text` to root/relative, making the folders on the way.
    void write(const std::string& relative, const std::string& text) const {
        const fs::path file = root() / relative;
        fs::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the reader opens it.
        std::ofstream(file) << text;
    }

    // One substream's status file, with the other files the kernel puts next to it.
    void substream(const std::string& pcm, int number, const std::string& status) const {
        // `pcm` is a path below the root: "card2/pcm3c" with number 1 gives "card2/pcm3c/sub1".
        const std::string sub = pcm + "/sub" + std::to_string(number);
        write(sub + "/status", status);
        write(sub + "/info", "card: 0\ndevice: 0\n");
        write(sub + "/hw_params", "closed\n");
    }

    // Takes the tree through the whole chain: folders to PCM list, list to object table, table to
    // decision.
    bool decides() const {
        ObjectTable table = deviceObjectTable(alsaDevices(root()));
        return capturing(false, systemObject, table);
    }

private:
    testsupport::TempDir dir_;
};

// A root that does not exist gives an empty list rather than an exception, and so does one that
// holds plain files only.
TEST_F(AlsaTree, NoFolderAndNoCardsGiveNoDevices) {
    EXPECT_THAT(alsaDevices(root() / "missing"), IsEmpty());
    write("cards", "--- no soundcards ---\n");
    write("version", "Advanced Linux Sound Architecture Driver Version k6.1.0.\n");
    EXPECT_THAT(alsaDevices(root()), IsEmpty());
    EXPECT_FALSE(decides());
}

// The folders are made out of order on purpose. Numbers must be compared as numbers, since as text
// "card10" sorts before "card2"; within one device number, capture (pcm3c) comes before playback
// (pcm3p).
TEST_F(AlsaTree, ListsEveryPcmByCardDeviceAndDirection) {
    substream("card10/pcm0c", 0, running);
    substream("card2/pcm3p", 0, closed);
    substream("card2/pcm3c", 1, xrun);
    substream("card2/pcm3c", 0, prepared);
    substream("card2/pcm0p", 0, running);
    write("card2/pcm0p/info", "card: 2\n");
    write("card2/id", "PCH\n");
    write("card2/codec#0", "Codec: Realtek\n");
    // The link's target is relative to the folder holding the link. If PCH were followed as a
    // card, the three PCMs of card2 would be listed twice, giving seven instead of four.
    fs::create_directory_symlink("card2", root() / "PCH");
    fs::create_directories(root() / "seq");
    write("cards", " 2 [PCH            ]: HDA-Intel\n");

    const auto pcms = alsaDevices(root());

    ASSERT_EQ(pcms.size(), 4u);
    EXPECT_FALSE(pcms[0].capture); // card2 pcm0p
    EXPECT_THAT(pcms[0].substreamStatus, ElementsAre(running));
    EXPECT_TRUE(pcms[1].capture); // card2 pcm3c, its substreams by number
    // sub1 was written before sub0, yet the status of sub0 comes first.
    EXPECT_THAT(pcms[1].substreamStatus, ElementsAre(prepared, xrun));
    EXPECT_FALSE(pcms[2].capture); // card2 pcm3p
    EXPECT_THAT(pcms[2].substreamStatus, ElementsAre(closed));
    EXPECT_TRUE(pcms[3].capture); // card10 pcm0c
    EXPECT_THAT(pcms[3].substreamStatus, ElementsAre(running));
}

TEST_F(AlsaTree, ClosedCaptureIsNotCapturing) {
    substream("card0/pcm0c", 0, closed);
    substream("card0/pcm0p", 0, closed);
    EXPECT_FALSE(decides());
}

// The running substream is the second one, so a decision that looked at sub0 alone would miss it.
TEST_F(AlsaTree, RunningCaptureSubstreamIsCapturing) {
    substream("card0/pcm0p", 0, closed);
    substream("card0/pcm0c", 0, closed);
    substream("card0/pcm0c", 1, running);
    EXPECT_TRUE(decides());
}

TEST_F(AlsaTree, PreparedAndXrunCaptureAreNotCapturing) {
    substream("card0/pcm0c", 0, prepared);
    substream("card1/pcm0c", 0, xrun);
    EXPECT_FALSE(decides());
}

// Both PCMs share card and device number, so just the last letter of the folder name tells them
// apart.
TEST_F(AlsaTree, RunningPlaybackIsNotCapturing) {
    substream("card0/pcm0p", 0, running);
    substream("card0/pcm0c", 0, closed);
    EXPECT_FALSE(decides());
}

// Neither the closed capture nor the running playback on card0 may end the search before card1 is
// reached.
TEST_F(AlsaTree, RunningCaptureOnALaterCardIsFound) {
    substream("card0/pcm0c", 0, closed);
    substream("card0/pcm0p", 0, running);
    substream("card1/pcm2c", 0, running);
    EXPECT_TRUE(decides());
}

TEST_F(AlsaTree, UnreadableStatusCountsAsNotRunning) {
    // Makes the substream folder without a status file; the substream must keep its entry in the
    // list instead of being dropped.
    fs::create_directories(root() / "card0/pcm0c/sub0");
    const auto pcms = alsaDevices(root());
    ASSERT_EQ(pcms.size(), 1u);
    EXPECT_THAT(pcms[0].substreamStatus, ElementsAre(""));
    EXPECT_FALSE(decides());
}

} // namespace
} // namespace voxwatch
