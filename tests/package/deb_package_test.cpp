// The Debian package made from this build folder: cpack makes it in a private folder, dpkg-deb
// shows its metadata and contents and extracts it into a scratch root, lintian checks it, and
// the programs run from there as they would once installed.

#include "process.hpp"
#include "temp_dir.hpp"
#include "text_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::lines;
using testsupport::run;
using testsupport::RunResult;

const std::vector<std::string> programs{"focusline", "handpulse", "voxwatch"};
// The shared object focusline loads for a Wayland compositor, under the prefix.
const std::string focuslineModule = FOCUSLINE_MODULE;
// What the package lays out in its documentation's examples folder.
const std::vector<std::string> exampleScripts{"focusline-title", "handpulse-label",
                                              "voxwatch-label", "time-tracker"};
const std::vector<std::string> exampleConfigurations{"i3blocks.conf", "polybar.ini",
                                                     "waybar.jsonc"};

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    const auto last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Runs a tool that must succeed, and gives its standard output.
std::string output(const std::vector<std::string>& argv) {
    const RunResult r = run(argv, testsupport::environmentWith({}), 120s);
    EXPECT_TRUE(r.exitedWith(0)) << argv.front() << " failed: " << r.err;
    return r.out;
}

// The entries of a Depends field: "libc6 (>= 2.34), libx11-6 (>= 2:1.7.0)".
std::vector<std::string> entries(const std::string& field) {
    std::vector<std::string> result;
    std::istringstream in(field);
    for (std::string entry; std::getline(in, entry, ',');) {
        result.push_back(trimmed(entry));
    }
    return result;
}

// The package named by each entry: libc6 and libx11-6 above.
std::set<std::string> dependedOn(const std::string& field) {
    std::set<std::string> names;
    for (const auto& entry : entries(field)) {
        names.insert(entry.substr(0, entry.find_first_of(" (")));
    }
    return names;
}

// The libraries a program names itself (its DT_NEEDED entries), not the ones they pull in.
std::set<std::string> neededLibraries(const fs::path& program) {
    std::set<std::string> names;
    for (const auto& line : lines(output({"readelf", "-d", program.string()}))) {
        if (line.find("(NEEDED)") != std::string::npos) {
            const auto open = line.find('[');
            names.insert(line.substr(open + 1, line.find(']') - open - 1));
        }
    }
    return names;
}

// The package holding a library file. The loader may name it through a folder that dpkg knows
// under another name (/lib against /usr/lib, or a link to the versioned file), so each of
// those is tried.
std::string owningPackage(const fs::path& library) {
    const fs::path real = fs::canonical(library);
    std::vector<std::string> candidates{library.string(), real.string()};
    if (real.string().rfind("/usr/", 0) == 0) {
        candidates.push_back(real.string().substr(4));
    }
    for (const auto& path : candidates) {
        const RunResult r = run({"dpkg", "-S", path}, testsupport::environmentWith({}), 30s);
        if (r.exitedWith(0)) {
            // "libxcb1:amd64: /usr/lib/x86_64-linux-gnu/libxcb.so.1.1.0"
            return r.out.substr(0, r.out.find_first_of(":,"));
        }
    }
    ADD_FAILURE() << "no package holds " << library;
    return {};
}

// The packages of the libraries a program loads by name, as the loader finds them.
std::set<std::string> packagesLoadedBy(const fs::path& program) {
    const std::set<std::string> needed = neededLibraries(program);
    std::set<std::string> packages;
    for (const auto& line : lines(output({"ldd", program.string()}))) {
        // "\tlibxcb.so.1 => /lib/x86_64-linux-gnu/libxcb.so.1 (0x...)", or for the loader
        // "\t/lib64/ld-linux-x86-64.so.2 (0x...)"
        std::istringstream words(line);
        std::string name, arrow, path;
        words >> name >> arrow >> path;
        if (arrow != "=>") {
            path = name;
        }
        if (needed.count(fs::path(name).filename().string()) != 0 && fs::exists(path)) {
            packages.insert(owningPackage(path));
        }
    }
    return packages;
}

class DebPackage : public ::testing::Test {
protected:
    // Makes and extracts the package once for the cases of this process. What went wrong is
    // kept for SetUp to report in every case: a failure here alone would leave them skipped.
    static void SetUpTestSuite() {
        deb_.clear();
        problem_ = makeAndExtract();
    }

    static std::string makeAndExtract() {
        scratch_ = std::make_unique<testsupport::TempDir>();
        const fs::path out = scratch_->path() / "out";
        const RunResult made = run({CPACK_COMMAND, "-G", "DEB", "--config",
                                    BUILD_DIR "/CPackConfig.cmake", "-B", out.string()},
                                   testsupport::environmentWith({}), 300s);
        if (!made.exitedWith(0)) {
            return "cpack failed:\n" + made.out + made.err;
        }
        std::vector<fs::path> packages;
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().extension() == ".deb") {
                packages.push_back(entry.path());
            }
        }
        if (packages.size() != 1) {
            return "cpack made " + std::to_string(packages.size()) + " packages in " + out.string();
        }
        root_ = scratch_->path() / "root";
        const RunResult extracted =
            run({"dpkg-deb", "-x", packages.front().string(), root_.string()},
                testsupport::environmentWith({}), 60s);
        if (!extracted.exitedWith(0)) {
            return "dpkg-deb -x failed: " + extracted.err;
        }
        deb_ = packages.front();
        return {};
    }

    static void TearDownTestSuite() {
        deb_.clear();
        scratch_.reset();
    }

    void SetUp() override { ASSERT_EQ(problem_, "") << "no package to look into"; }

    static std::string field(const std::string& name) {
        return trimmed(output({"dpkg-deb", "-f", deb_.string(), name}));
    }

    static fs::path installed(const std::string& relative) { return root_ / relative; }

    static inline std::unique_ptr<testsupport::TempDir> scratch_;
    static inline fs::path deb_;
    static inline std::string problem_;
    static inline fs::path root_;
};

// Where this build came from must not leak into what the package says about itself.
void expectNoBuildPaths(const std::string& text) {
    EXPECT_EQ(text.find(SOURCE_DIR), std::string::npos) << text;
    EXPECT_EQ(text.find(BUILD_DIR), std::string::npos) << text;
    EXPECT_EQ(text.find("_CPack_Packages"), std::string::npos) << text;
}

TEST_F(DebPackage, ControlFieldsNameThePackageVersionAndMaintainer) {
    EXPECT_EQ(field("Package"), "desktop-probes");
    EXPECT_EQ(field("Version"), PROBES_VERSION);
    EXPECT_EQ(field("Architecture"), trimmed(output({"dpkg", "--print-architecture"})));
    EXPECT_EQ(field("Maintainer"), PACKAGE_MAINTAINER);
    EXPECT_EQ(field("Section"), "utils");

    const std::vector<std::string> description = lines(field("Description"));
    ASSERT_GE(description.size(), 2U) << "a summary and an extended description";
    EXPECT_LT(description.front().size(), 80U) << description.front();
    const std::string all = field("Description");
    for (const auto& program : programs) {
        EXPECT_NE(all.find(program), std::string::npos) << program << " is not described";
    }
}

TEST_F(DebPackage, ControlArchiveHoldsOnlyTheControlFileAndChecksums) {
    const std::string info = output({"dpkg-deb", "-I", deb_.string()});
    expectNoBuildPaths(info);
    // The member list: "    1034 bytes,    15 lines      control"
    std::set<std::string> members;
    for (const auto& line : lines(info)) {
        if (line.find(" bytes, ") != std::string::npos &&
            line.find(" lines ") != std::string::npos) {
            std::istringstream words(line);
            std::vector<std::string> parts{std::istream_iterator<std::string>(words), {}};
            members.insert(parts.back());
        }
    }
    EXPECT_EQ(members, (std::set<std::string>{"control", "md5sums"}));
}

TEST_F(DebPackage, DependsNamesThePackagesOfTheLibrariesTheProgramsLoad) {
    std::set<std::string> expected;
    std::vector<std::string> objects;
    for (const auto& program : programs) {
        objects.push_back("usr/bin/" + program);
    }
    objects.push_back("usr/" + focuslineModule);
    for (const auto& object : objects) {
        const std::set<std::string> packages = packagesLoadedBy(installed(object));
        EXPECT_FALSE(packages.empty()) << object << " loads no library";
        expected.insert(packages.begin(), packages.end());
    }
    const std::string depends = field("Depends");
    EXPECT_EQ(dependedOn(depends), expected) << depends;
    // The C library's symbol versions give its entry the oldest release the programs run on
    // (a library packaged without such data, as the sanitizers' runtimes are, gets none).
    const std::vector<std::string> all = entries(depends);
    const auto libc = std::find_if(all.begin(), all.end(), [](const std::string& entry) {
        return entry.rfind("libc6 ", 0) == 0;
    });
    ASSERT_NE(libc, all.end()) << depends;
    EXPECT_NE(libc->find("(>= 2."), std::string::npos) << *libc;
}

// focusline's GNOME Shell extension is installed for every user (each turns it on once).
TEST_F(DebPackage, HoldsExactlyTheProgramsManualPagesModuleExtensionDocumentationAndExamples) {
    const std::string listing = output({"dpkg-deb", "-c", deb_.string()});
    expectNoBuildPaths(listing);

    const std::string doc = "./usr/share/doc/desktop-probes/";
    std::set<std::string> executables;
    for (const auto& program : programs) {
        executables.insert("./usr/bin/" + program);
    }
    for (const auto& script : exampleScripts) {
        executables.insert(doc + "examples/" + script);
    }

    std::set<std::string> files;
    std::set<std::string> folders;
    for (const auto& line : lines(listing)) {
        // "-rwxr-xr-x root/root    609568 2026-12-18 19:58 ./usr/bin/focusline"
        std::istringstream words(line);
        std::string mode, owner, size, date, time, path;
        words >> mode >> owner >> size >> date >> time >> path;
        EXPECT_EQ(owner, "root/root") << line;
        if (mode.front() == 'd') {
            folders.insert(path);
        } else {
            files.insert(path);
            EXPECT_EQ(mode, executables.count(path) != 0 ? "-rwxr-xr-x" : "-rw-r--r--") << line;
        }
    }
    const std::string extension = "./usr/share/gnome-shell/extensions/" FOCUSLINE_EXTENSION_UUID;
    std::set<std::string> expected{"./usr/" + focuslineModule, extension + "/metadata.json",
                                   extension + "/extension.js", doc + "copyright",
                                   doc + "changelog.gz"};
    expected.insert(executables.begin(), executables.end());
    for (const auto& program : programs) {
        expected.insert("./usr/share/man/man1/" + program + ".1.gz");
    }
    for (const auto& config : exampleConfigurations) {
        expected.insert(doc + "examples/" + config);
    }
    EXPECT_EQ(files, expected);
    std::set<std::string> expectedFolders{"./usr/",
                                          "./usr/bin/",
                                          "./usr/share/",
                                          "./usr/share/man/",
                                          "./usr/share/man/man1/",
                                          "./usr/share/doc/",
                                          doc,
                                          doc + "examples/",
                                          "./usr/share/gnome-shell/",
                                          "./usr/share/gnome-shell/extensions/",
                                          extension + "/"};
    for (fs::path folder = fs::path("./usr/" + focuslineModule).parent_path(); folder != "./usr";
         folder = folder.parent_path()) {
        expectedFolders.insert(folder.string() + "/");
    }
    EXPECT_EQ(folders, expectedFolders);
}

// Each page names the release it belongs to, and points to the other two programs.
TEST_F(DebPackage, ManualPagesCarryTheReleaseAndNameTheOtherPrograms) {
    for (const auto& program : programs) {
        SCOPED_TRACE(program);
        const fs::path page = installed("usr/share/man/man1/" + program + ".1.gz");
        const std::string text = output({"gzip", "-dc", page.string()});
        ASSERT_FALSE(text.empty()) << page;
        const std::string heading = lines(text).front();
        EXPECT_EQ(heading.rfind(".TH ", 0), 0U) << heading;
        EXPECT_NE(
            heading.find(" \"" PROBES_RELEASE_DATE "\" \"desktop probes " PROBES_VERSION "\""),
            std::string::npos)
            << heading;
        // (focusline's page names its GNOME Shell extension, whose UUID holds an @.)
        EXPECT_FALSE(std::regex_search(text, std::regex("@[A-Z][A-Z0-9_]*@")))
            << program << ": a placeholder was left";

        const auto seeAlso = text.find("\n.SH SEE ALSO\n");
        ASSERT_NE(seeAlso, std::string::npos);
        const std::string references =
            text.substr(seeAlso, text.find("\n.SH ", seeAlso + 1) - seeAlso);
        for (const auto& other : programs) {
            if (other != program) {
                EXPECT_NE(references.find(".BR " + other + " (1)"), std::string::npos)
                    << "SEE ALSO does not name " << other << ":" << references;
            }
        }
    }
}

// A field of a deb822 paragraph: "Name: first line" and its continuation lines.
struct Field {
    std::string name;
    std::string firstLine;
    std::vector<std::string> continuation;
};
using Paragraph = std::vector<Field>;

// Paragraphs are separated by empty lines; a line starting with a space continues the field
// before it. Anything else that is not "Name: value" is a fault of the file.
std::vector<Paragraph> deb822(const std::string& text) {
    std::vector<Paragraph> paragraphs(1);
    for (const auto& line : lines(text)) {
        if (line.empty()) {
            if (!paragraphs.back().empty()) {
                paragraphs.emplace_back();
            }
        } else if (line.front() == ' ') {
            EXPECT_FALSE(paragraphs.back().empty()) << "a continuation with no field: " << line;
            if (!paragraphs.back().empty()) {
                paragraphs.back().back().continuation.push_back(line);
            }
        } else {
            const auto colon = line.find(':');
            EXPECT_NE(colon, std::string::npos) << "not a field: " << line;
            if (colon != std::string::npos) {
                paragraphs.back().push_back(
                    {line.substr(0, colon), trimmed(line.substr(colon + 1)), {}});
            }
        }
    }
    if (paragraphs.back().empty()) {
        paragraphs.pop_back();
    }
    return paragraphs;
}

const Field* find(const Paragraph& paragraph, const std::string& name) {
    const auto it = std::find_if(paragraph.begin(), paragraph.end(),
                                 [&](const Field& f) { return f.name == name; });
    return it == paragraph.end() ? nullptr : &*it;
}

// The machine-readable form Debian's tools read: a header naming the format, then paragraphs
// of files, each with its copyright and licence, where every licence named without its text
// has the text in a paragraph of its own. The changelog's newest entry is this version, of
// the release date, by the maintainer, and dpkg's own parser reads it.
TEST_F(DebPackage, CopyrightIsMachineReadableAndChangelogIsThisRelease) {
    const std::string copyright =
        output({"cat", installed("usr/share/doc/desktop-probes/copyright").string()});
    const std::vector<Paragraph> paragraphs = deb822(copyright);
    ASSERT_GE(paragraphs.size(), 2U) << copyright;
    const Field* format = find(paragraphs.front(), "Format");
    ASSERT_NE(format, nullptr) << "no header paragraph";
    EXPECT_EQ(format->firstLine,
              "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");

    std::set<std::string> named;    // by Files paragraphs without the text
    std::set<std::string> withText; // standalone License paragraphs
    bool allFiles = false;
    for (std::size_t i = 1; i < paragraphs.size(); ++i) {
        const Paragraph& paragraph = paragraphs[i];
        const Field* license = find(paragraph, "License");
        ASSERT_NE(license, nullptr) << "paragraph " << i << " has no License";
        EXPECT_FALSE(license->firstLine.empty()) << "paragraph " << i;
        if (const Field* files = find(paragraph, "Files")) {
            allFiles = allFiles || files->firstLine == "*";
            const Field* holders = find(paragraph, "Copyright");
            ASSERT_NE(holders, nullptr) << "Files: " << files->firstLine;
            EXPECT_FALSE(holders->firstLine.empty()) << "Files: " << files->firstLine;
            if (license->continuation.empty()) {
                named.insert(license->firstLine);
            }
        } else {
            EXPECT_FALSE(license->continuation.empty()) << license->firstLine << " has no text";
            EXPECT_TRUE(withText.insert(license->firstLine).second)
                << license->firstLine << " is given twice";
        }
    }
    EXPECT_TRUE(allFiles) << "no paragraph covers every file (Files: *)";
    for (const auto& name : named) {
        EXPECT_EQ(withText.count(name), 1U) << "the text of " << name << " is missing";
    }

    const std::string changelog = installed("usr/share/doc/desktop-probes/changelog.gz").string();
    const auto entry = [&](const std::string& name) {
        return trimmed(output({"dpkg-parsechangelog", "-l", changelog, "-S", name}));
    };
    EXPECT_EQ(entry("Source"), "desktop-probes");
    EXPECT_EQ(entry("Version"), PROBES_VERSION);
    EXPECT_EQ(entry("Maintainer"), PACKAGE_MAINTAINER);
    EXPECT_EQ(trimmed(output({"date", "-u", "-d", entry("Date"), "+%F"})), PROBES_RELEASE_DATE);
}

// Debian's own checker finds nothing at the levels of error and warning; the package's
// overrides, if it has any, each carry their reason in a comment before them.
TEST_F(DebPackage, LintianFindsNoErrorOrWarning) {
    if (!testsupport::onPath("lintian")) {
        GTEST_SKIP() << "lintian is not installed (tools/setup test installs it)";
    }
    std::vector<std::string> command{"lintian", "--fail-on", "error,warning", "--info"};
#ifdef PROBES_SANITIZED_BUILD
    // The sanitizer build links its executables at a fixed address, to spare the loader
    // relocating the sanitizers' data at every start; the release build's package, the one
    // shipped, is checked for position independence with everything else.
    command.insert(command.end(), {"--suppress-tags", "hardening-no-pie"});
#endif
    command.push_back(deb_.string());
    // lintian leaves temporary files behind (mldbm-elf-*): in the scratch folder they go with it.
    const fs::path temporary = scratch_->path() / "lintian-tmp";
    fs::create_directories(temporary);
    const RunResult r =
        run(command, testsupport::environmentWith({{"TMPDIR", temporary.string()}}), 240s);
    EXPECT_TRUE(r.exitedWith(0)) << r.out << r.err;
    EXPECT_EQ(r.out.find("E: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;

    const fs::path overrides = installed("usr/share/lintian/overrides/desktop-probes");
    if (fs::exists(overrides)) {
        const std::vector<std::string> entries = lines(output({"cat", overrides.string()}));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].empty() && entries[i].front() != '#') {
                EXPECT_TRUE(i > 0 && entries[i - 1].rfind("# ", 0) == 0)
                    << "an override without its reason: " << entries[i];
            }
        }
    }
}

// The installed programs, with no display and no sound server to ask.
struct InstalledRun {
    std::string program;
    std::string command; // run by sh; PROGRAM stands for the installed program's path
    std::set<std::string> answers;
};

// Names the case by its program in test names and messages.
void PrintTo(const InstalledRun& run, std::ostream* out) {
    *out << run.program;
}

class InstalledProgram : public DebPackage, public ::testing::WithParamInterface<InstalledRun> {};

TEST_P(InstalledProgram, RunsFromTheExtractedTreeAndPrintsItsLine) {
    const InstalledRun& c = GetParam();
    const fs::path program = installed("usr/bin/" + c.program);
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
    std::string command = c.command;
    command.replace(command.find("PROGRAM"), 7, "'" + program.string() + "'");
    const auto env = testsupport::environmentWith(
        {{"DISPLAY", ""},
         {"WAYLAND_DISPLAY", ""},
         {"PULSE_SERVER", "unix:" + (scratch_->path() / "no-server").string()},
         {"LD_LIBRARY_PATH", ""}});
    const RunResult r = run({"sh", "-c", command}, env, 30s);
    EXPECT_TRUE(r.exitedWith(0)) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(c.answers.count(r.out), 1U) << "printed: " << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InstalledProgram,
    ::testing::Values(InstalledRun{"focusline", "PROGRAM", {"{}\n"}},
                      InstalledRun{"handpulse", "PROGRAM | head -n 1", {"0 0 0 0\n"}},
                      // Without a sound server the answer comes from ALSA's capture devices,
                      // which may be busy on the machine running the tests.
                      InstalledRun{"voxwatch", "PROGRAM", {"0\n", "1\n"}}),
    [](const ::testing::TestParamInfo<InstalledRun>& run) { return run.param.program; });

} // namespace
