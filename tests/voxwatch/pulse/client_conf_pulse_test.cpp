// client.conf read as the client library reads it (which files, includes, the .d folder), on a
// made-up tree of files, with the files it must not open (FIFOs, devices, chains of includes
// that never end) left out; and the configuration the library is handed instead.

#include "client_conf_pulse.hpp"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

namespace voxwatch::pulse {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using Kind = ConfFile::Kind;

// Files by path; a folder lists the names of the files directly in it.
struct Tree {
    std::map<std::string, ConfFile> files;
    std::vector<std::string> opened;

    ConfFile read(const std::string& path) {
        opened.push_back(path);
        const auto found = files.find(path);
        return found == files.end() ? ConfFile{} : found->second;
    }
    std::vector<std::string> list(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& [path, file] : files) {
            if (path.starts_with(folder + "/") &&
                path.find('/', folder.size() + 1) == std::string::npos) {
                names.push_back(path.substr(folder.size() + 1));
            }
        }
        // In no particular order, as a folder lists them.
        std::reverse(names.begin(), names.end());
        return names;
    }
    ClientConf readFrom(const std::vector<std::string>& candidates) {
        return readClientConf(
            candidates, [this](const std::string& path) { return read(path); },
            [this](const std::string& folder) { return list(folder); });
    }
};

ConfFile text(std::string content) {
    return ConfFile{Kind::text, std::move(content)};
}

std::string repeated(const std::string& line, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += line;
    }
    return all;
}

TEST(Candidates, InTheLibrarysOrder) {
    EXPECT_THAT(clientConfCandidates({{}, {}, "/h"}),
                ElementsAre("/h/.pulse/client.conf", "/h/.config/pulse/client.conf",
                            "/etc/pulse/client.conf"));
    EXPECT_THAT(clientConfCandidates({{}, "/p", "/h"}),
                ElementsAre("/p/client.conf", "/etc/pulse/client.conf"));
    EXPECT_THAT(clientConfCandidates({"/c", "/p", "/h"}), ElementsAre("/c"));
    EXPECT_THAT(clientConfCandidates({}), ElementsAre("/etc/pulse/client.conf"));
}

TEST(ReadClientConf, TheFirstCandidateThereThenItsFolderInNameOrder) {
    Tree tree;
    tree.files["/b"] = text("default-server = b\n");
    tree.files["/b.d/2.conf"] = text("cookie-file = two");
    tree.files["/b.d/1.conf"] = text("cookie-file = one\n");
    tree.files["/b.d/3.txt"] = text("cookie-file = not read\n");
    tree.files["/c"] = text("default-server = c\n");
    const ClientConf conf = tree.readFrom({"/a", "/b", "/c"});
    EXPECT_TRUE(conf.safe);
    EXPECT_EQ(conf.text, "default-server = b\ncookie-file = one\ncookie-file = two\n");
    EXPECT_THAT(confValue(conf.text, "cookie-file"), Optional(std::string("two")));
}

TEST(ReadClientConf, IncludesInPlaceFromTheIncludingFilesFolder) {
    Tree tree;
    tree.files["/etc/p/client.conf"] =
        text("a = 1\n  .include inc.conf  \n.include /abs.conf # note\nz = 9\n");
    tree.files["/etc/p/inc.conf"] = text("b = 2\n.include sub/x.conf\n");
    tree.files["/etc/p/sub/x.conf"] = text("c = 3\n");
    tree.files["/abs.conf"] = text("d = 4\n");
    tree.files["/etc/p/client.conf.d/more.conf"] = text(".include beside\n");
    tree.files["/etc/p/client.conf.d/beside"] = text("e = 5\n");
    const ClientConf conf = tree.readFrom({"/etc/p/client.conf"});
    EXPECT_TRUE(conf.safe);
    EXPECT_EQ(conf.text, "a = 1\nb = 2\nc = 3\nd = 4\nz = 9\ne = 5\n");
}

// Only ".include " itself (with its space), not commented out, includes.
TEST(ReadClientConf, OtherLinesThatLookLikeIncludesAreLines) {
    Tree tree;
    const std::string lines = ".include\tx\n#.include x\n;.include x\n.includex\n.INCLUDE x\n";
    tree.files["/c"] = text(lines);
    tree.files["/x"] = text("not = read\n");
    EXPECT_EQ(tree.readFrom({"/c"}).text, lines);
    EXPECT_THAT(tree.opened, ElementsAre("/c"));
}

struct UnsafeCase {
    friend void PrintTo(const UnsafeCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::map<std::string, ConfFile> files;
    std::string text; // what is still read
};

class Unsafe : public ::testing::TestWithParam<UnsafeCase> {};

TEST_P(Unsafe, IsLeftOutAndSaidSo) {
    Tree tree;
    tree.files = GetParam().files;
    const ClientConf conf = tree.readFrom({"/home/.config/pulse/client.conf", "/etc/client.conf"});
    EXPECT_FALSE(conf.safe);
    EXPECT_EQ(conf.text, GetParam().text);
    EXPECT_LE(tree.opened.size(), static_cast<std::size_t>(maxConfFiles));
}

const ConfFile fifo{Kind::blocking, {}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Unsafe,
    ::testing::Values(
        // The user's file is there, as a FIFO: the system's is not read in its place.
        UnsafeCase{
            "TheFileAFifo",
            {{"/home/.config/pulse/client.conf", fifo}, {"/etc/client.conf", text("x = 1\n")}},
            ""},
        UnsafeCase{"AnIncludedFifo",
                   {{"/etc/client.conf", text("a = 1\n.include f\nb = 2\n")}, {"/etc/f", fifo}},
                   "a = 1\nb = 2\n"},
        UnsafeCase{"AFifoInTheFolder",
                   {{"/etc/client.conf", text("a = 1\n")},
                    {"/etc/client.conf.d/f.conf", fifo},
                    {"/etc/client.conf.d/g.conf", text("b = 2\n")}},
                   "a = 1\nb = 2\n"},
        // The file and the eight includes below it.
        UnsafeCase{"AFileIncludingItself",
                   {{"/etc/client.conf", text("a = 1\n.include client.conf\n")}},
                   repeated("a = 1\n", maxIncludeDepth + 1)},
        // Every file read but the two candidates is one of the includes.
        UnsafeCase{"IncludesFanningOut",
                   {{"/etc/client.conf", text(".include n\n.include n\n")},
                    {"/etc/n", text(".include n\n.include n\nk = v\n")}},
                   repeated("k = v\n", maxConfFiles - 2)}),
    [](const auto& test) { return test.param.name; });

TEST(ReadClientConf, AFileThatCannotBeOpenedIsChosenAndEmpty) {
    Tree tree;
    tree.files["/c"] = ConfFile{Kind::unreadable, {}};
    tree.files["/d"] = text("x = 1\n");
    const ClientConf conf = tree.readFrom({"/c", "/d"});
    EXPECT_TRUE(conf.safe);
    EXPECT_EQ(conf.text, "");
}

TEST(ConfValue, TheLastSettingCountsAndCommentsAreCut) {
    EXPECT_EQ(confValue("", "k"), std::nullopt);
    EXPECT_EQ(confValue("k=1\n k = 2 # no\nkk = 3\n;k = 4\n", "k"),
              std::optional<std::string>("2"));
    EXPECT_EQ(confValue("k =\n", "k"), std::optional<std::string>(""));
    EXPECT_EQ(confValue("default-sink = k\n", "k"), std::nullopt);
}

TEST(LibraryClientConf, KeepsWhereToConnectAndTurnsSharedMemoryOff) {
    EXPECT_EQ(libraryClientConf(""), "enable-shm = no\n");
    EXPECT_EQ(libraryClientConf("enable-shm = yes\nautospawn = yes\ndefault-server = tcp:box\n"
                                "cookie-file = /c\nauto-connect-display = yes\n"
                                "auto-connect-localhost = 1\ndaemon-binary = /bin/evil\n"),
              "enable-shm = no\ndefault-server = tcp:box\nauto-connect-localhost = 1\n"
              "auto-connect-display = yes\n");
    // A server the library would abort on is left out, as from PULSE_SERVER.
    EXPECT_EQ(libraryClientConf("default-server = " + std::string(10179, 'a') + " unix:/s\n"),
              "enable-shm = no\ndefault-server = unix:/s\n");
    EXPECT_EQ(libraryClientConf("default-server = " + std::string(10179, 'a') + "\n"),
              "enable-shm = no\n");
}

} // namespace
} // namespace voxwatch::pulse
