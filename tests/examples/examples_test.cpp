// The examples in examples/, run as a user runs them: the i3blocks configuration under the real
// i3blocks on a private X server, the polybar and waybar modules' commands through the shell as
// those bars run them, and the time tracker. Stand-ins for the three programs (fake/) print
// what each case needs, so the cases are the awkward answers a real desktop gives now and then:
// no application in front, a title with a newline, a tab or a quote, one with formatting tags.

#include "process.hpp"
#include "temp_dir.hpp"
#include "text_file.hpp"
#include "x_session.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json = nlohmann::json;
using testsupport::Child;
using testsupport::Environment;
using testsupport::lines;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;

const fs::path examples = EXAMPLES_DIR;
const fs::path fakes = FAKES_DIR;

void writeFile(const fs::path& path, const std::string& text) {
    // Whole or not at all, so that a stand-in running meanwhile never reads half of it.
    const fs::path partial = path.string() + ".partial";
    std::ofstream(partial, std::ios::binary) << text;
    fs::rename(partial, path);
}

// The stand-ins first on PATH, then the examples' scripts, then the system's tools (jq, sed).
Environment withStandIns(Environment env, const fs::path& dir) {
    env["PATH"] = fakes.string() + ":" + examples.string() + ":" + env["PATH"];
    env["FAKE_FOCUSLINE"] = (dir / "focusline-replies").string();
    env["FAKE_HANDPULSE"] = (dir / "handpulse-lines").string();
    env["FAKE_VOXWATCH"] = (dir / "voxwatch-answer").string();
    return env;
}

// A FIFO the test holds open for writing (and reading, so that opening it never waits).
class Fifo {
public:
    explicit Fifo(const fs::path& path) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            throw std::runtime_error("mkfifo failed: " + path.string());
        }
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            throw std::runtime_error("cannot open " + path.string());
        }
    }
    ~Fifo() { close(); }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    void write(const std::string& text) {
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The reader sees the end of its input.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// What focusline says, and what the title block of a bar must show for it.
struct TitleCase {
    std::string what;
    std::string reply;
    std::string shown; // empty: the block is hidden
};

const std::string longTitle(70, 'x');

// In the order the test goes through them: each shows something else than the one before, so
// the bar's change tells that the block has taken the new answer.
const std::vector<TitleCase> titleCases{
    {"a plain title", R"({"name":"Xterm","path":"/usr/bin/xterm","title":"make check"})",
     "make check"},
    {"no application in front", "{}", ""},
    {"a newline, a tab and quotes",
     R"({"name":"Gedit","path":"/usr/bin/gedit","title":"notes\n#ff0000\tand \"quotes\""})",
     "notes #ff0000 and \"quotes\""},
    {"an emoji", R"({"name":"Player","path":"/usr/bin/player","title":"🎵 Song — Artist"})",
     "🎵 Song — Artist"},
    {"no title: the application's name", R"({"name":"Xmessage","path":"","title":""})", "Xmessage"},
    {"a title longer than the cut",
     R"({"name":"Xterm","path":"/usr/bin/xterm","title":")" + longTitle + R"("})",
     std::string(60, 'x') + "…"},
};

// i3blocks' standard output: the i3bar protocol, a header line and then an endless JSON array
// of status lines, each an array of blocks.
class I3barReader {
public:
    explicit I3barReader(Child& bar) : bar_(bar) {}

    // The header, which must announce the protocol's first version.
    void readHeader() {
        const auto line = bar_.readLine(20s);
        ASSERT_TRUE(line.has_value()) << "i3blocks wrote nothing";
        const json header = json::parse(*line, nullptr, false);
        ASSERT_FALSE(header.is_discarded()) << "not JSON: " << *line;
        EXPECT_EQ(header.value("version", 0), 1) << *line;
    }

    // Reads status lines until one satisfies `wanted`; every line on the way must be valid
    // JSON. Fails, naming `what` and the last line, at the first line that is not, or when no
    // line satisfies it within a generous bound.
    json waitFor(const std::string& what, const std::function<bool(const json&)>& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto line = bar_.readLine(20s);
            if (!line) {
                break;
            }
            std::string text = *line;
            // "[[]" opens the endless array with the first status; the others start with ",".
            if (first_ && !text.empty() && text.front() == '[') {
                text.erase(0, 1);
            } else if (!text.empty() && text.front() == ',') {
                text.erase(0, 1);
            }
            first_ = false;
            last_ = *line;
            const json status = json::parse(text, nullptr, false);
            if (status.is_discarded() || !status.is_array()) {
                ADD_FAILURE() << "i3blocks wrote a line that is not a JSON array: " << *line;
                return json::array();
            }
            if (!everyBlockRight(status)) {
                return json::array();
            }
            if (wanted(status)) {
                return status;
            }
        }
        ADD_FAILURE() << "the bar never showed " << what << "; its last line: " << last_;
        return json::array();
    }

private:
    // What raw titles did to i3blocks: "null" shown, or a title's later lines taken as the
    // block's short text or colour.
    static bool everyBlockRight(const json& status) {
        for (const auto& block : status) {
            if (block.value("name", "") == "focusline" &&
                (block.value("full_text", "") == "null" || block.contains("short_text") ||
                 block.contains("color"))) {
                ADD_FAILURE() << "the title block shows more than the title: " << block;
                return false;
            }
        }
        return true;
    }

    Child& bar_;
    bool first_ = true;
    std::string last_;
};

// The text of the named block, or nothing when the bar does not show it.
std::optional<std::string> blockText(const json& status, const std::string& name) {
    for (const auto& block : status) {
        if (block.value("name", "") == name) {
            return block.value("full_text", "");
        }
    }
    return std::nullopt;
}

std::function<bool(const json&)> shows(const std::string& name, const std::string& text) {
    return [=](const json& status) {
        const auto shown = blockText(status, name);
        return text.empty() ? !shown.has_value() : shown == text;
    };
}

// The whole i3blocks example under the real i3blocks, its title block going through every
// case (a click on the block, as i3bar sends it, makes i3blocks run its command again), its
// handpulse block taking each line as it comes, and the microphone block coming and going.
TEST(I3blocksExample, ShowsEachTitleAsValidJsonAndFollowsHandpulseAndVoxwatch) {
    testsupport::XServer server;
    testsupport::TempDir dir;
    const Environment env = withStandIns(server.env(), dir.path());
    writeFile(dir.path() / "focusline-replies", titleCases.front().reply + "\n");
    writeFile(dir.path() / "voxwatch-answer", "1\n");
    Fifo handpulse(dir.path() / "handpulse-lines");
    Fifo clicks(dir.path() / "clicks");

    Child bar({"sh", "-c", "exec i3blocks -c \"$1\" <\"$2\"", "sh",
               (examples / "i3blocks.conf").string(), (dir.path() / "clicks").string()},
              env);
    I3barReader reader(bar);
    reader.readHeader();
    clicks.write("[\n");

    handpulse.write("1 0 0 0\n");
    reader.waitFor("keys from handpulse", shows("handpulse", "keys"));
    reader.waitFor("the microphone in use", shows("voxwatch", "● mic"));

    bool firstClick = true;
    for (const auto& c : titleCases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path() / "focusline-replies", c.reply + "\n");
        clicks.write(std::string(firstClick ? "" : ",") + R"({"name":"focusline","button":1})" +
                     "\n");
        firstClick = false;
        const json status = reader.waitFor("'" + c.shown + "'", shows("focusline", c.shown));
        if (!c.shown.empty()) {
            EXPECT_EQ(blockText(status, "focusline"), c.shown);
        }
    }

    handpulse.write("0 0 1 1\n");
    reader.waitFor("movement made by software", shows("handpulse", "software: moves"));
    handpulse.write("0 0 0 0\n");
    reader.waitFor("a second without input", shows("handpulse", "idle"));

    writeFile(dir.path() / "voxwatch-answer", "0\n");
    clicks.write(R"(,{"name":"voxwatch","button":1})"
                 "\n");
    reader.waitFor("the microphone indicator gone", shows("voxwatch", ""));

    // handpulse's stand-in ends with its input, and the block with it; then the bar.
    handpulse.close();
    clicks.close();
    bar.stop();
}

// An INI file as polybar reads it: sections of "key = value" lines, ';' starting a comment.
std::map<std::string, std::map<std::string, std::string>> polybarSections(const fs::path& file) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    for (const auto& line : lines(readFile(file))) {
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "not a key: " << line;
            continue;
        }
        const auto trim = [](std::string text) {
            text.erase(0, text.find_first_not_of(' '));
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        sections[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return sections;
}

// A module's command, run by the shell as the bars run it, with the stand-ins.
std::string runCommand(const std::string& command, const Environment& env) {
    const RunResult r = run({"sh", "-c", command}, env, 30s);
    EXPECT_TRUE(r.exitedWith(0)) << command << ": " << r.err;
    EXPECT_EQ(r.err, "") << command;
    return r.out;
}

// A title that tries to format the bar: a colour tag and a click action for polybar, Pango
// markup for waybar (which its "escape" takes care of), and a newline.
const std::string formattingTitle =
    R"({"name":"Firefox","path":"/usr/bin/firefox","title":"%{F#f00}%{A1:xterm:}<b>red</b>\n&"})";

// The modules' text, written by the same scripts as i3blocks' blocks.
struct BarFixture : ::testing::Test {
    BarFixture() : env(withStandIns(testsupport::environmentWith({}), dir.path())) {
        writeFile(dir.path() / "focusline-replies", formattingTitle + "\n");
        writeFile(dir.path() / "handpulse-lines", "1 0 0 0\n0 1 1 0\n0 0 0 0\n1 0 0 1\n");
        writeFile(dir.path() / "voxwatch-answer", "1\n");
    }

    testsupport::TempDir dir;
    Environment env;
    const std::string handpulseLabels = "keys\nclicks moves\nidle\nsoftware: keys\n";
};

// polybar's modules run through the shell: the title with polybar's formatting tags taken
// apart, handpulse for the bar's whole life (tail), and the microphone label.
TEST_F(BarFixture, PolybarModulesGiveTheirText) {
    auto polybar = polybarSections(examples / "polybar.ini");
    const std::string barModules =
        polybar["bar/probes"]["modules-left"] + " " + polybar["bar/probes"]["modules-right"];
    for (const std::string module : {"focusline", "handpulse", "voxwatch"}) {
        EXPECT_NE(barModules.find(module), std::string::npos) << module << " is not on the bar";
        EXPECT_EQ(polybar["module/" + module]["type"], "custom/script") << module;
    }
    EXPECT_EQ(runCommand(polybar["module/focusline"]["exec"], env),
              "% {F#f00}% {A1:xterm:}<b>red</b> &\n");
    EXPECT_EQ(polybar["module/handpulse"]["tail"], "true") << "handpulse runs for the bar's life";
    EXPECT_EQ(runCommand(polybar["module/handpulse"]["exec"], env), handpulseLabels);
    EXPECT_EQ(runCommand(polybar["module/voxwatch"]["exec"], env), "● mic\n");
}

// waybar's modules, read from its JSON with comments: the title escaped for Pango by waybar
// itself, handpulse read for as long as it runs (no interval), the label hidden (empty) while
// no microphone is in use.
TEST_F(BarFixture, WaybarModulesGiveTheirText) {
    const json waybar = json::parse(readFile(examples / "waybar.jsonc"), nullptr, false,
                                    /*ignore_comments=*/true);
    ASSERT_FALSE(waybar.is_discarded()) << "waybar.jsonc is not JSON with comments";
    for (const auto* module : {"custom/focusline", "custom/handpulse", "custom/voxwatch"}) {
        ASSERT_TRUE(waybar.contains(module)) << module;
        const bool placed = waybar["modules-left"].dump().find(module) != std::string::npos ||
                            waybar["modules-right"].dump().find(module) != std::string::npos;
        EXPECT_TRUE(placed) << module << " is not on the bar";
    }
    const json& title = waybar["custom/focusline"];
    EXPECT_EQ(title.value("escape", false), true) << "a title's markup would reach Pango";
    EXPECT_EQ(runCommand(title["exec"], env), "%{F#f00}%{A1:xterm:}<b>red</b> &\n");
    const json& input = waybar["custom/handpulse"];
    EXPECT_FALSE(input.contains("interval")) << "with an interval waybar would restart handpulse";
    EXPECT_EQ(runCommand(input["exec"], env), handpulseLabels);
    writeFile(dir.path() / "voxwatch-answer", "0\n");
    EXPECT_EQ(runCommand(waybar["custom/voxwatch"]["exec"], env), "\n");
}

// The tracker counts a second for the application in front whenever the user made input, and
// nothing for seconds without input, with input from software only, or with no application
// in front; its report sums the seconds of each application.
TEST(TimeTrackerExample, CountsTheSecondsOfUseOfEachApplication) {
    testsupport::TempDir dir;
    const Environment env = withStandIns(testsupport::environmentWith({}), dir.path());
    // One handpulse line a second, and what focusline says at each second that counts.
    writeFile(dir.path() / "handpulse-lines", "1 0 0 0\n" // Firefox
                                              "0 0 0 0\n" // no input
                                              "0 1 0 0\n" // Xterm
                                              "1 0 0 1\n" // software only
                                              "0 0 1 0\n" // nothing in front
                                              "1 1 1 0\n" // Firefox
                                              "0 0 0 0\n");
    writeFile(dir.path() / "focusline-replies",
              R"({"name":"Firefox","path":"/usr/bin/firefox","title":"Mail\tInbox\n[3]"})"
              "\n"
              R"({"name":"Xterm","path":"/usr/bin/xterm","title":"make"})"
              "\n"
              "{}\n"
              R"({"name":"Firefox","path":"/usr/bin/firefox","title":"News"})"
              "\n");
    const fs::path log = dir.path() / "log" / "time.tsv";

    const std::string tracker = (examples / "time-tracker").string();
    const RunResult recorded = run({tracker, log.string()}, env, 30s);
    ASSERT_TRUE(recorded.exitedWith(0)) << recorded.err;
    EXPECT_EQ(recorded.err, "");

    const std::vector<std::string> entries = lines(readFile(log));
    ASSERT_EQ(entries.size(), 3U) << readFile(log);
    const std::vector<std::string> expected{"\tFirefox\tMail Inbox [3]", "\tXterm\tmake",
                                            "\tFirefox\tNews"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // "2027-01-01T09:30:12<TAB>Firefox<TAB>Mail Inbox [3]"
        EXPECT_EQ(entries[i].find('\t'), 19U) << entries[i];
        EXPECT_EQ(entries[i].substr(entries[i].find('\t')), expected[i]);
    }

    const RunResult report = run({tracker, "report", log.string()}, env, 30s);
    ASSERT_TRUE(report.exitedWith(0)) << report.err;
    EXPECT_EQ(report.out, "0:00:02  Firefox\n0:00:01  Xterm\n");
}

} // namespace
