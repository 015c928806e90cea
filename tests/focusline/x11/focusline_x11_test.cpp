// focusline end to end on a private Xvfb: with openbox managing windows that the fixture client
// makes, and on a bare server where the fixture itself sets what a window manager would, so
// stale and bogus values can be put exactly where a case needs them. Every line is parsed by a
// real JSON parser, and nothing may appear on standard error.

#include "process.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_desktop.hpp"
#include "x_session.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using namespace focusline_e2e;
using nlohmann::ordered_json;

class ManagedDesktop : public testing::Test {
protected:
    XServer server;
    WindowManager manager{server};
    Environment env = server.env();
};

TEST_F(ManagedDesktop, NameTitleAndPathOfTheActiveApplication) {
    Windows app(env, {"window", wmClass("notes", "Notes"), netName("Draft \xe2\x80\x94 notes.txt"),
                      "active", "managed"});
    EXPECT_EQ(focusline(env), record("Notes", "Draft \xe2\x80\x94 notes.txt"));
}

struct TitleCase {
    const char* label;
    std::vector<std::string> properties;
    std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.label;
}

class Titles : public ManagedDesktop, public testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, AreReadDecodedAndCut) {
    std::vector<std::string> args{"window", wmClass("t", "T")};
    args.insert(args.end(), GetParam().properties.begin(), GetParam().properties.end());
    args.insert(args.end(), {"active", "managed"});
    Windows app(env, args);
    EXPECT_EQ(focusline(env), record("T", GetParam().title));
}

const std::string controls = "tab\there \"quoted\" back\\slash \x01\x1b\x7f line\nend\r";
const std::string longTitle = [] {
    std::string s;
    for (int i = 0; i < 600; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Windows, Titles,
    testing::Values(
        TitleCase{"controls_and_quotes", {netName(controls)}, controls},
        TitleCase{"ill_formed_utf8",
                  {netName("ok \xff\xfe end \xc3")},
                  "ok \xef\xbf\xbd\xef\xbf\xbd end \xef\xbf\xbd"},
        TitleCase{"net_name_wins_over_wm_name",
                  {netName("new"), text("WM_NAME", "STRING", "old")},
                  "new"},
        TitleCase{
            "latin1_wm_name", {text("WM_NAME", "STRING", "caf\xe9 \xbd")}, "caf\xc3\xa9 \xc2\xbd"},
        TitleCase{"utf8_wm_name", {text("WM_NAME", "UTF8_STRING", "caf\xc3\xa9")}, "caf\xc3\xa9"},
        // x, e acute, Greek alpha, two JIS X 0208 kanji, the euro sign from ISO 8859-15.
        TitleCase{
            "compound_text_wm_name",
            {text("WM_NAME", "COMPOUND_TEXT", "x\xe9 \x1b-F\xe1 \x1b$(BF|K\\\x1b(B \x1b-b\xa4")},
            "x\xc3\xa9 \xce\xb1 \xe6\x97\xa5\xe6\x9c\xac \xe2\x82\xac"},
        TitleCase{"title_cut_at_500", {netName(longTitle)}, longTitle.substr(0, 500)},
        // A name property of the wrong type is skipped, not misread.
        TitleCase{"net_name_of_wrong_type",
                  {text("_NET_WM_NAME", "STRING", "bogus"), text("WM_NAME", "STRING", "plain")},
                  "plain"},
        TitleCase{"net_name_of_wrong_format",
                  {"prop=_NET_WM_NAME:UTF8_STRING:32:1,2,3", text("WM_NAME", "STRING", "plain")},
                  "plain"},
        TitleCase{"wm_name_of_unknown_type", {text("WM_NAME", "INTEGER", "bogus")}, ""},
        TitleCase{"bogus_window_type_and_desktop",
                  {netName("shown"), "prop=_NET_WM_WINDOW_TYPE:CARDINAL:32:7",
                   text("_NET_WM_DESKTOP", "STRING", "1")},
                  "shown"}));

TEST_F(ManagedDesktop, AnEnormousTitleIsReadAndCut) {
    // Three megabytes of 'x'.
    Windows app(env, {"window", wmClass("big", "Big"), "prop=_NET_WM_NAME:UTF8_STRING:8:78*3000000",
                      "active", "managed"});
    EXPECT_EQ(focusline(env), record("Big", std::string(500, 'x')));
}

TEST_F(ManagedDesktop, ALongNameIsCutAt200Characters) {
    std::string name(250, 'n');
    Windows app(env, {"window", wmClass("long", name), netName("t"), "active", "managed"});
    EXPECT_EQ(focusline(env), record(name.substr(0, 200), "t"));
}

// xterm -class and GTK store UTF-8 under the type STRING, meant for Latin-1.
TEST_F(ManagedDesktop, AClassInUtf8IsReadAsUtf8) {
    const std::string unicode = "\xc3\x9cn\xc3\xaf"
                                "c\xc3\xb8"
                                "d\xc3\xa9";
    Windows app(env, {"window", wmClass("u", unicode), text("WM_NAME", "STRING", "caf\xc3\xa9"),
                      "active", "managed"});
    EXPECT_EQ(focusline(env), record(unicode, "caf\xc3\xa9"));
}

// A program that opens the display and then forks, the parent leaving: the server still names
// the parent as the connection's process, which is gone; the path is the child's, which the
// window names in _NET_WM_PID.
TEST_F(ManagedDesktop, AConnectingProcessThatLeftGivesWayToTheWindowsProcess) {
    Windows app(env, {"fork", "window", wmClass("forked", "Forked"), netName("Child's window"),
                      "prop=_NET_WM_PID:CARDINAL:32:@pid", "active", "managed"});
    EXPECT_EQ(focusline(env), record("Forked", "Child's window"));
}

TEST_F(ManagedDesktop, WithoutAClassTheNameIsEmpty) {
    Windows app(env, {"window", text("WM_CLASS", "INTEGER", std::string("i\0C\0", 4)),
                      netName("untyped class"), "active", "managed"});
    EXPECT_EQ(focusline(env), record("", "untyped class"));
}

TEST_F(ManagedDesktop, ADockAboveTheApplicationIsNotItsWindow) {
    Windows app(env, {"window", wmClass("app", "App"), netName("Main window"), "active", "window",
                      netName("Dock strip"),
                      atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"), "managed"});
    EXPECT_EQ(focusline(env), record("App", "Main window"));
}

TEST_F(ManagedDesktop, AnUntitledActiveWindowTakesTheTitleOfItsTitledSibling) {
    Windows app(env, {"window", wmClass("app", "App"), netName("Sibling"), "window",
                      wmClass("app", "App"), "active", "managed"});
    EXPECT_EQ(focusline(env), record("App", "Sibling"));
}

TEST_F(ManagedDesktop, WindowsOffScreenOrOffTheNormalLayerAreSkipped) {
    Windows app(env, {"window", wmClass("app", "App"), netName("Behind all"),
                      // Iconified from the start: hidden and unmapped.
                      "window", netName("Minimised"), "prop=WM_HINTS:WM_HINTS:32:2,0,3,0,0,0,0,0,0",
                      // On another desktop of openbox's four.
                      "window", netName("Elsewhere"), "prop=_NET_WM_DESKTOP:CARDINAL:32:1",
                      // Kept above the others: the floating layer.
                      "window", netName("Floating"), atoms("_NET_WM_STATE", "_NET_WM_STATE_ABOVE"),
                      // A desktop window is never listed.
                      "window", netName("Backdrop"),
                      atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DESKTOP"), "window",
                      wmClass("app", "App"), "active", "managed"});
    EXPECT_EQ(focusline(env), record("App", "Behind all"));
}

TEST_F(ManagedDesktop, AnotherApplicationsWindowsNeverGiveTheTitle) {
    Windows other(env, {"window", netName("Other app"), "managed"});
    Windows app(env, {"window", wmClass("app", "App"), "active", "managed"});
    // The other application's window is titled and behind; the active application has none.
    EXPECT_EQ(focusline(env), record("App", ""));
}

// Windows of the frontmost application come and go in front of its titled window all the time,
// so that some vanish between the requests about them: they are skipped, and every line is the
// same.
TEST_F(ManagedDesktop, WindowsVanishingBetweenRequestsAreSkipped) {
    Windows app(env,
                {"window", wmClass("app", "App"), netName("Main"), "active", "managed", "churn"});
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(focusline(env), record("App", "Main")) << "run " << i;
    }
}

TEST_F(ManagedDesktop, NoActiveWindowPrintsTheEmptyObject) {
    EXPECT_EQ(focuslineOutput(env), "{}\n");
}

// A server without a window manager: the fixture sets the root window's properties itself.
class BareDesktop : public testing::Test {
protected:
    XServer server;
    Environment env = server.env();
};

TEST_F(BareDesktop, WithoutAWindowManagerThereIsNoFrontmostApplication) {
    Windows app(env, {"window", netName("Unmanaged")});
    EXPECT_EQ(focusline(env), ordered_json::object());
}

TEST_F(BareDesktop, AnActiveWindowThatIsGoneMeansNoFrontmostApplication) {
    Windows app(env, {"window", "gone", "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0"});
    EXPECT_EQ(focusline(env), ordered_json::object());
}

TEST_F(BareDesktop, ABogusActiveWindowPropertyMeansNoFrontmostApplication) {
    for (const auto& active :
         {"root-prop=_NET_ACTIVE_WINDOW:CARDINAL:32:@0", "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:0",
          "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:",
          // Ids of no window: of no client at all, and of the root window's own client.
          "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:0x3000001",
          "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:0x100",
          // The root window: the server's own, no application's.
          "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@root"}) {
        Windows app(env, {"window", netName("Mine"), active});
        EXPECT_EQ(focusline(env), ordered_json::object()) << active;
    }
}

TEST_F(BareDesktop, AnOtherApplicationsWindowInFrontIsPassedOver) {
    Windows other(env, {"window", netName("Theirs, in front")});
    Windows app(env, {"window", wmClass("app", "App"), netName("Mine, behind"),
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                      "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0," + other.id(0)});
    EXPECT_EQ(focusline(env), record("App", "Mine, behind"));
}

TEST_F(BareDesktop, VanishedAndBogusEntriesOfTheStackingListAreSkipped) {
    Windows app(env, {"window", wmClass("app", "App"), netName("Survivor"), "window", "gone",
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                      // Bottom to top: the survivor, two made-up ids, a destroyed window.
                      "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0,0x1fffff,0x7ffff0,@1"});
    EXPECT_EQ(focusline(env), record("App", "Survivor"));
}

TEST_F(BareDesktop, AHugeStackingListOfMadeUpWindowsStillGivesTheLine) {
    // Seventy thousand ids of no client in front of the one real window: more than are read,
    // and every one read is described and found gone.
    Windows app(env, {"window", wmClass("app", "App"), netName("Real"),
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                      "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0,0x3000000+70000"});
    EXPECT_EQ(focusline(env), record("App", "Real"));
}

// The window with the input focus is asked about as the active window before the root names
// the active one; when the root names another, the focused window's answers are dropped.
TEST_F(BareDesktop, TheFocusedWindowIsNotTakenForTheActiveOne) {
    Windows focused(env,
                    {"window", wmClass("typing", "Typing"), netName("Has the focus"), "focused"});
    Windows active(env, {"window", wmClass("app", "App"), netName("Named active"),
                         "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                         "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:" + focused.id(0) + ",@0"});
    EXPECT_EQ(focusline(env), record("App", "Named active"));
    // And where it is the active window, it is the one described.
    Windows named(env, {"window", "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:" + focused.id(0)});
    EXPECT_EQ(focusline(env), record("Typing", "Has the focus"));
}

// Lists of the wrong type count as absent: the application's titled window, listed only there,
// is not on the window list, and the untitled active window is all there is.
TEST_F(BareDesktop, ClientListsOfTheWrongTypeAreNotRead) {
    Windows app(env, {"window", wmClass("app", "App"), "window", netName("Mine"),
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                      "root-prop=_NET_CLIENT_LIST_STACKING:CARDINAL:32:@1",
                      "root-prop=_NET_CLIENT_LIST:CARDINAL:32:@1"});
    EXPECT_EQ(focusline(env), record("App", ""));
}

// Without any client list the active window alone is listed, and gives its title.
TEST_F(BareDesktop, WithoutClientListsTheActiveWindowGivesTheTitle) {
    Windows app(env, {"window", wmClass("app", "App"), netName("Mine"),
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0"});
    EXPECT_EQ(focusline(env), record("App", "Mine"));
}

// Only the window types of windows that can give the title are known from the start: a
// window listing another type first has the rest looked up before its layer is told.
TEST_F(BareDesktop, AWindowOfARarerTypeIsToldByItsType) {
    Windows app(env,
                {"window", wmClass("app", "App"), netName("Main"), "window", netName("Toolbar"),
                 atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_TOOLBAR"),
                 "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@1",
                 "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0,@1"});
    EXPECT_EQ(focusline(env), record("", "Main"));
}

// Only windows that could give the title have their titles read: megabytes of titles on the
// frontmost application's windows that are off screen or on another layer never travel.
TEST_F(BareDesktop, TitlesOfWindowsThatCannotGiveTheTitleAreNeverRead) {
    std::vector<std::string> args{"window", wmClass("app", "App"), netName("Main")};
    std::string stacking = "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0";
    const std::string megabyte = "prop=_NET_WM_NAME:UTF8_STRING:8:78*1100000";
    for (int i = 1; i <= 20; ++i) {
        args.insert(args.end(), {"window", "unmapped", megabyte});
        stacking += ",@" + std::to_string(i);
    }
    args.insert(args.end(), {"window", megabyte, text("WM_NAME", "STRING", "dock"),
                             atoms("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK")});
    stacking += ",@21";
    args.insert(args.end(), {"root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0", stacking});
    Windows app(env, args);

    ProxiedDisplay counted(server);
    auto through = env;
    through["DISPLAY"] = counted.display();
    EXPECT_EQ(focusline(through), record("App", "Main"));
    // The connection setup and the replies about 22 windows, without their 22 MiB of titles.
    EXPECT_LT(counted.proxy().serverBytes(), 100000u);
}

// The bytes the server sends one run under openbox, where the frontmost application has a
// titled window and `untitled` untitled ones, the titled one active or, when not
// `titledActive`, behind an untitled active one.
std::size_t repliedBytes(int untitled, bool titledActive) {
    XServer server;
    WindowManager manager{server};
    auto env = server.env();
    std::vector<std::string> args{"window", wmClass("crowd", "Crowd"), netName("Titled")};
    if (titledActive) {
        args.emplace_back("active");
    }
    // WM_HINTS declining the input focus: openbox focuses the windows it maps, and the last
    // of them could take the focus after the activation the case asks for.
    const std::string noFocus = "prop=WM_HINTS:WM_HINTS:32:1,0,0,0,0,0,0,0,0";
    for (int i = 0; i < untitled; ++i) {
        args.insert(args.end(), {"window", wmClass("crowd", "Crowd")});
        if (titledActive || i + 1 < untitled) {
            args.push_back(noFocus);
        }
    }
    if (!titledActive) {
        args.emplace_back("active");
    }
    args.emplace_back("managed");
    Windows app(env, args);
    ProxiedDisplay counted(server);
    auto through = env;
    through["DISPLAY"] = counted.display();
    EXPECT_EQ(focusline(through), record("Crowd", "Titled")) << untitled << " untitled";
    return counted.proxy().serverBytes();
}

// Sixty more windows that cannot give the title cost a run only their entries in the two
// client lists (8 bytes each) when the active window gives it, and the glance at both their
// titles besides (two replies of 32 bytes) when it does not: they are never described and
// their parents are never asked for.
TEST(UntitledWindows, CostARunHardlyMoreThanTheirEntriesInTheLists) {
    constexpr std::size_t more = 60;
    auto few = repliedBytes(10, true);
    auto many = repliedBytes(10 + more, true);
    EXPECT_LE(many, few + more * 8 + 64);
    auto fewBehind = repliedBytes(10, false);
    auto manyBehind = repliedBytes(10 + more, false);
    EXPECT_LE(manyBehind, fewBehind + more * (8 + 64) + 64);
}

// COMPOUND_TEXT as a careless or hostile client may store it: escape sequences cut short or
// naming no known character set, bytes the designated set does not have, a two-byte set fed an
// odd number of bytes, extended segments whose length runs past the end, direction controls
// left open, and embedded controls.
const std::vector<std::string> bogusCompoundText{
    "\x1b",
    "\x1b$(",
    "abc\x1b(",
    "\x1b(Z abc",
    "\x1b-Z\xe9",
    "\xe9\xff\x80\x9f",
    "\x1b$(B\x46",
    "\x1b$)A\xb0",
    "\x1b%/1\x80\x85iso8859-1\x02"
    "abc",
    "\x1b%/1\xff\xffnone\x02",
    "\x1b%/1\x80\x80",
    "\x1b%/2\x80\x88"
    "big5-0\x02\xa4",
    "\x9b"
    "1]right to left\x9b",
    "\x9b"
    "2]\x9b"
    "1]\x9b]\x9b]\x9b]",
    std::string("a\0b\x01\x1f\x7f\n", 7),
    "\x1b%G\xff\xfe\xc3\x1b%@",
    "\x1b%Gcaf\xc3\xa9\x1b%@",
    "\x1b-A\x1b-B\x1b-F\x1b-G\x1b-H\x1b-M",
    std::string(300, '\x1b'),
};

TEST_F(BareDesktop, BogusCompoundTextTitlesGiveAWellFormedLine) {
    for (const auto& bytes : bogusCompoundText) {
        Windows app(env, {"window", wmClass("ct", "CT"), text("WM_NAME", "COMPOUND_TEXT", bytes),
                          "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                          "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0"});
        // The parser rejects ill-formed UTF-8; the title is whatever Xlib made of the bytes.
        auto line = focusline(env);
        EXPECT_EQ(line.size(), 3u);
        EXPECT_EQ(line["name"], "CT");
        EXPECT_TRUE(line["title"].is_string());
    }
}

// Random COMPOUND_TEXT-like bytes on hundreds of windows of the frontmost application, all
// unmapped, behind its untitled active window: the glance at the titles of the windows behind
// it decodes each one, so one run puts all of them through Xlib's decoder.
TEST_F(BareDesktop, HundredsOfRandomCompoundTextTitlesAreDecodedInOneRun) {
    static constexpr char alphabet[] =
        "\x1b\x1b\x1b\x9b()-$%/][!BAFGHMb012@ aZ\xe9\xa4\x80\xff\x02\x01";
    std::mt19937 random(20240611);
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<std::string> args{"window", wmClass("ct", "CT"), "window",
                                  netName("The one on screen")};
    std::string stacking = "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0,@1";
    for (int i = 2; i <= 401; ++i) {
        std::string bytes;
        for (auto n = pick(48); n > 0; --n) {
            bytes.push_back(pick(4) == 0 ? static_cast<char>(pick(256))
                                         : alphabet[pick(sizeof alphabet - 1)]);
        }
        args.insert(args.end(), {"window", "unmapped", text("WM_NAME", "COMPOUND_TEXT", bytes)});
        stacking += ",@" + std::to_string(i);
    }
    args.insert(args.end(), {"root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0", stacking});
    Windows app(env, args);
    EXPECT_EQ(focusline(env), record("CT", "The one on screen"));
}

TEST_F(BareDesktop, AnEnormousCompoundTextTitleIsDecodedAndCut) {
    // Two megabytes: Latin-1 letters in the right half, switched to and fro.
    Windows app(env, {"window", wmClass("ct", "CT"),
                      text("WM_NAME", "COMPOUND_TEXT", "ab\x1b-A\xe9\xe8\x1b(B") + "*200000",
                      "root-prop=_NET_ACTIVE_WINDOW:WINDOW:32:@0",
                      "root-prop=_NET_CLIENT_LIST_STACKING:WINDOW:32:@0"});
    std::string title;
    while (title.size() < 750) {
        title += "ab\xc3\xa9\xc3\xa8";
    }
    // Every 4 characters take 6 bytes; 500 characters, 750 bytes.
    EXPECT_EQ(focusline(env), record("CT", title.substr(0, 750)));
}

// A display number no server uses: no socket and no lock file for it.
std::string unusedDisplay() {
    for (int n = 4000 + static_cast<int>(::getpid() % 1000);; ++n) {
        auto number = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
            !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
            return ":" + number;
        }
    }
}

// An X server that asks for a cookie focusline does not have refuses the connection; Xlib
// used to print the server's reason on standard error.
TEST(RefusingServer, GivesTheEmptyObjectAndNothingOnStandardError) {
    TempDir dir;
    // One MIT-MAGIC-COOKIE-1 entry for any address and display (family 0xFFFF).
    std::string entry("\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10", 28);
    entry += std::string(16, '\x5a');
    auto cookies = dir.path() / "server.auth";
    std::ofstream(cookies, std::ios::binary) << entry;
    XServer server("1280x1024x24", {"-auth", cookies.string()});
    auto env = server.env();
    auto refused = run({"xprop", "-root"}, env);
    ASSERT_FALSE(refused.exitedWith(0)) << "the server lets clients in without the cookie";
    EXPECT_EQ(focuslineOutput(env), "{}\n");
}

TEST(NoDisplay, WithoutAnyDisplayTheLineIsTheEmptyObject) {
    EXPECT_EQ(focusline(environmentWith({{"DISPLAY", ""}})), ordered_json::object());
    EXPECT_EQ(focusline(environmentWith({{"DISPLAY", unusedDisplay()}})), ordered_json::object());
}

} // namespace
