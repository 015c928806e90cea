// Where voxwatch looks for a PulseAudio-protocol server, against what the client library
// would do: the local sockets it reaches directly, the servers it leaves to the library (with
// the entries the library would abort on left out), the client.conf settings that matter,
// and the cookie files in the library's order.

#include "route_pulse.hpp"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace voxwatch::pulse {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using Way = Route::Way;

// What route() should give for some settings. Sockets are filled only for the direct way, and a
// server only for the library; the library way without a server leaves the choice to the library
// itself.
struct RouteCase {
    friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    ClientSettings settings;
    Way way;
    std::vector<std::string> sockets;
    std::optional<std::string> server;
};

// The plain case the others vary: a runtime folder and nothing else set, which gives the user's
// socket and then the system's.
ClientSettings desktop() {
    ClientSettings s;
    s.runtimeDir = "/run/user/1000";
    return s;
}

// Works on its own copy, so cases do not affect each other. An empty string is not the same as no
// value: with no server the default sockets are tried, with an empty one there is no server to
// ask.
ClientSettings with(ClientSettings s, std::optional<std::string> server) {
    s.server = std::move(server);
    return s;
}

const std::string longHost(10179, 'a'); // the library aborts on a host name this long

class Routes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routes, FollowTheLibrary) {
    const RouteCase& c = GetParam();
    const Route found = route(c.settings);
    // All three parts are compared, so a case also fixes what has to stay empty.
    EXPECT_EQ(found.way, c.way);
    EXPECT_EQ(found.sockets, c.sockets);
    EXPECT_EQ(found.server, c.server);
}

// A single absolute local path is reached directly, with or without "unix:" and with blanks
// trimmed; lists, relative paths, network names and entries bound to a machine go to the library
// as written. Hosts that are too long are dropped before that choice: of "<long> unix:/tmp/a
// tcp:<long>:4713" one local path remains, so it is direct, and when nothing remains there is no
// server. A socket path of 201 characters exceeds what a Unix socket address holds and is left to
// the library.
INSTANTIATE_TEST_SUITE_P(
    Cases, Routes,
    ::testing::Values(
        RouteCase{"UserThenSystemSocket",
                  desktop(),
                  Way::sockets,
                  {"/run/user/1000/pulse/native", "/var/run/pulse/native"},
                  std::nullopt},
        RouteCase{"ServerVariableUnixSocket",
                  with(desktop(), "unix:/tmp/s"),
                  Way::sockets,
                  {"/tmp/s"},
                  std::nullopt},
        RouteCase{"ServerVariableBarePath",
                  with({}, " /tmp/s\n"),
                  Way::sockets,
                  {"/tmp/s"},
                  std::nullopt},
        RouteCase{"ServerVariableRelativePath", with({}, "unix:s"), Way::library, {}, "unix:s"},
        RouteCase{"ServerVariableTcp",
                  with(desktop(), "tcp:host:4713"),
                  Way::library,
                  {},
                  "tcp:host:4713"},
        RouteCase{"ServerVariableHostName", with(desktop(), "host"), Way::library, {}, "host"},
        RouteCase{"ServerVariableList",
                  with(desktop(), "unix:/tmp/a unix:/tmp/b"),
                  Way::library,
                  {},
                  "unix:/tmp/a unix:/tmp/b"},
        RouteCase{"ServerVariableForAMachine",
                  with(desktop(), "{0123}unix:/tmp/s"),
                  Way::library,
                  {},
                  "{0123}unix:/tmp/s"},
        RouteCase{"ServerVariableEmpty", with(desktop(), ""), Way::none, {}, std::nullopt},
        RouteCase{"ServerVariableBlank", with(desktop(), " \t "), Way::none, {}, std::nullopt},
        RouteCase{
            "ServerVariableHostTooLong", with(desktop(), longHost), Way::none, {}, std::nullopt},
        RouteCase{"ServerVariableTcpHostTooLong",
                  with(desktop(), "tcp6:[" + longHost + "]:1"),
                  Way::none,
                  {},
                  std::nullopt},
        RouteCase{"ServerVariableLongHostLeftOut",
                  with(desktop(), longHost + " unix:/tmp/a tcp:" + longHost + ":4713"),
                  Way::sockets,
                  {"/tmp/a"},
                  std::nullopt},
        RouteCase{"ServerVariableSocketPathTooLongForTheKernel",
                  with(desktop(), "unix:/" + std::string(200, 'p')),
                  Way::library,
                  {},
                  "unix:/" + std::string(200, 'p')},
        RouteCase{"ConfiguredClient",
                  [] {
                      // The runtime folder alone would give two sockets, but a configured client
                      // goes to the library, with no server named.
                      ClientSettings s = desktop();
                      s.configured = true;
                      return s;
                  }(),
                  Way::library,
                  {},
                  std::nullopt},
        RouteCase{"ConfiguredClientWithServerVariable",
                  [] {
                      // The same variable is reached directly when nothing is configured; here it
                      // is passed on, so the library still sees it.
                      ClientSettings s = with(desktop(), "unix:/tmp/s");
                      s.configured = true;
                      return s;
                  }(),
                  Way::library,
                  {},
                  "unix:/tmp/s"},
        RouteCase{"RemoteDisplay",
                  [] {
                      // A remote display outweighs the runtime folder in the same way.
                      ClientSettings s = desktop();
                      s.remoteDisplay = true;
                      return s;
                  }(),
                  Way::library,
                  {},
                  std::nullopt},
        RouteCase{"RemoteDisplayWithServerVariable",
                  [] {
                      // The host that is too long is left out on this way too: two entries go in
                      // and only "unix:/tmp/s" is handed to the library.
                      ClientSettings s = with(desktop(), "unix:/tmp/s " + longHost);
                      s.remoteDisplay = true;
                      return s;
                  }(),
                  Way::library,
                  {},
                  "unix:/tmp/s"},
        RouteCase{"RuntimePathVariable",
                  [] {
                      // This outweighs the runtime folder, although both are absolute paths.
                      ClientSettings s = desktop();
                      s.runtimePath = "/tmp/pulse";
                      return s;
                  }(),
                  Way::library,
                  {},
                  std::nullopt},
        RouteCase{"NoRuntimeDir", ClientSettings{}, Way::library, {}, std::nullopt},
        RouteCase{"RelativeRuntimeDir",
                  [] {
                      // Starts from empty settings, so the relative folder is the only difference
                      // from the case above; no absolute socket path can be made from it.
                      ClientSettings s;
                      s.runtimeDir = "run";
                      return s;
                  }(),
                  Way::library,
                  {},
                  std::nullopt},
        RouteCase{"RuntimeDirTooLongForTheKernel",
                  [] {
                      // The folder has 101 characters and "/pulse/native" adds 13; the resulting
                      // 114 do not fit the 108 bytes of a Linux socket address. The system socket
                      // is not tried alone instead: the whole choice goes to the library.
                      ClientSettings s;
                      s.runtimeDir = "/" + std::string(100, 'r');
                      return s;
                  }(),
                  Way::library,
                  {},
                  std::nullopt}),
    [](const auto& test) { return test.param.name; });

TEST(ServersForLibrary, KeepsWhatTheLibraryCanTryInOrder) {
    // Runs of blanks and the line break each become one space, while machine prefixes, bare paths
    // and bracketed addresses stay as they are.
    EXPECT_THAT(serversForLibrary("tcp:a:1   {id}unix:/s\n/t [::1]:4713"),
                Optional(std::string("tcp:a:1 {id}unix:/s /t [::1]:4713")));
}

TEST(ServersForLibrary, LeavesOutNetworkAddressesLongerThanAnyResolverTakes) {
    // The longest address still allowed, so that one more "h" crosses the limit. Prefixes such as
    // "tcp:" and "{id}" do not count towards it: with them the entry is longer than the limit and
    // is still kept.
    const std::string longest(maxNetworkAddress, 'h');
    EXPECT_THAT(serversForLibrary("tcp:" + longest), Optional("tcp:" + longest));
    EXPECT_THAT(serversForLibrary("{id}" + longest), Optional("{id}" + longest));
    // When no entry is left the result is no value, not an empty string.
    EXPECT_EQ(serversForLibrary(longest + "h"), std::nullopt);
    // Both prefixes are taken off before the length is measured, also when they come together.
    EXPECT_EQ(serversForLibrary("{id}tcp4:" + longest + "h"), std::nullopt);
    // A local socket's path is never looked up, so its length does not matter here.
    const std::string longPath = "unix:/" + longHost;
    EXPECT_THAT(serversForLibrary(longPath), Optional(longPath));
}

// The text is the content of a client.conf, not its path, so no file is needed.
struct ConfCase {
    friend void PrintTo(const ConfCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    std::string text;
    bool sets;
};

class ClientConf : public ::testing::TestWithParam<ConfCase> {};

TEST_P(ClientConf, SetsConnectionOnlyByTheKeysThatMatter) {
    EXPECT_EQ(setsConnection(GetParam().text), GetParam().sets);
}

// A key counts only as the whole word before the "=", at the start of a line after optional
// blanks. The near misses cover a longer key that begins with it, one that ends with it, the key
// as a value, and lines commented out with "#" or ";". An include counts by itself, since the file
// it names could set any of the keys. Missing final line breaks and "\r\n" must not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClientConf,
    ::testing::Values(
        ConfCase{"Empty", "", false},
        ConfCase{"DebiansDefault",
                 "# This file is part of PulseAudio.\n; default-server =\n; cookie-file =\n"
                 "; autospawn = yes\n",
                 false},
        ConfCase{"DefaultServer", "default-server = tcp:box\n", true},
        ConfCase{"DefaultServerUnspaced", "default-server=unix:/s", true},
        ConfCase{"DefaultServerIndented", "\t  default-server = x # why not\n", true},
        ConfCase{"CookieFile", "autospawn = no\ncookie-file = /c\n", true},
        ConfCase{"AutoConnectLocalhost", "auto-connect-localhost = yes", true},
        ConfCase{"AutoConnectDisplay", "auto-connect-display=1\r\n", true},
        ConfCase{"Include", ".include /etc/other.conf\n", true},
        ConfCase{"CommentedOut", "#default-server = x\n;cookie-file = y\n", false},
        ConfCase{"OtherKeys", "autospawn = no\nenable-shm = no\ndefault-sink = s\n", false},
        ConfCase{"KeyWithinAnother", "default-server-ish = x\nmy-cookie-file = y\n", false},
        ConfCase{"KeyAsAValue", "default-sink = default-server\n", false}),
    [](const auto& test) { return test.param.name; });

TEST(CookieFiles, InTheLibrarysOrder) {
    EXPECT_THAT(cookieFiles({"/c", "/x", "/h", {}}),
                ElementsAre("/c", "/x/pulse/cookie", "/h/.pulse-cookie"));
    EXPECT_THAT(cookieFiles({std::nullopt, std::nullopt, "/h", {}}),
                ElementsAre("/h/.config/pulse/cookie", "/h/.pulse-cookie"));
    EXPECT_THAT(cookieFiles({"", "", "/h", {}}),
                ElementsAre("/h/.config/pulse/cookie", "/h/.pulse-cookie"));
    EXPECT_THAT(cookieFiles({}), ElementsAre());
}

// client.conf's cookie-file comes after PULSE_COOKIE; a relative one is in the configuration
// folder, which a missing home leaves without.
TEST(CookieFiles, TheConfigurationsCookieFileAfterTheVariable) {
    EXPECT_THAT(cookieFiles({"/c", std::nullopt, "/h", "/k"}),
                ElementsAre("/c", "/k", "/h/.config/pulse/cookie", "/h/.pulse-cookie"));
    EXPECT_THAT(cookieFiles({std::nullopt, "/x", "/h", "k"}),
                ElementsAre("/x/pulse/k", "/x/pulse/cookie", "/h/.pulse-cookie"));
    EXPECT_THAT(cookieFiles({std::nullopt, std::nullopt, std::nullopt, "k"}), ElementsAre());
}

struct RuntimeCase {
    friend void PrintTo(const RuntimeCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    RuntimeSettings settings;
    std::optional<std::string> path;
    bool link = false;
};

RuntimeSettings oldWay(RuntimeSettings s) {
    s.home = "/h";
    s.machineId = "0123abcd";
    return s;
}

class RuntimeFolders : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(RuntimeFolders, AreWhereTheLibraryKeepsThem) {
    const RuntimeCase& c = GetParam();
    const std::optional<RuntimeFolder> found = libraryRuntimeFolder(c.settings);
    ASSERT_EQ(found.has_value(), c.path.has_value());
    if (found) {
        EXPECT_EQ(found->path, *c.path);
        EXPECT_EQ(found->link, c.link);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeFolders,
    ::testing::Values(
        RuntimeCase{"TheVariableFirst", {"/r", "/run/user/1", false, {}, "/h", true, "id"}, "/r"},
        RuntimeCase{"TheRuntimeDirectory",
                    {{}, "/run/user/1", false, {}, "/h", false, "id"},
                    "/run/user/1/pulse"},
        RuntimeCase{"ARelativeRuntimeDirectoryAsItStands",
                    {{}, "run", false, {}, {}, false, {}},
                    "run/pulse"},
        RuntimeCase{"AnotherUsersRuntimeDirectoryGivesNone",
                    {{}, "/run/user/2", true, {}, "/h", false, "id"},
                    std::nullopt},
        RuntimeCase{"TheOldWayInTheConfigurationFolder", oldWay({}),
                    "/h/.config/pulse/0123abcd-runtime", true},
        RuntimeCase{"TheOldWayInTheConfigurationHome", oldWay({{}, {}, false, "/x", {}, false, {}}),
                    "/x/pulse/0123abcd-runtime", true},
        RuntimeCase{"TheOldWayInTheOldStateFolder", oldWay({{}, {}, false, "/x", {}, true, {}}),
                    "/h/.pulse/0123abcd-runtime", true},
        RuntimeCase{"NoMachineIdGivesNone", {{}, {}, false, {}, "/h", false, {}}, std::nullopt},
        RuntimeCase{"NoHomeGivesNone", {{}, {}, false, {}, {}, false, "id"}, std::nullopt}),
    [](const auto& test) { return test.param.name; });

struct DisplayCase {
    friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.display; }
    std::string display;
    std::optional<DisplaySocket> socket;
};

class Displays : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(Displays, AreReadAsXcbReadsThem) {
    const std::optional<DisplaySocket> found = displaySocket(GetParam().display);
    const std::optional<DisplaySocket>& expected = GetParam().socket;
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (found) {
        EXPECT_EQ(found->local, expected->local);
        EXPECT_EQ(found->host, expected->host);
        EXPECT_EQ(found->number, expected->number);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Displays,
    ::testing::Values(DisplayCase{":0", DisplaySocket{true, "", 0}},
                      DisplayCase{":12.1", DisplaySocket{true, "", 12}},
                      DisplayCase{"unix:3", DisplaySocket{true, "", 3}},
                      DisplayCase{"localhost:10.0", DisplaySocket{false, "localhost", 10}},
                      DisplayCase{"127.0.0.1:2", DisplaySocket{false, "127.0.0.1", 2}},
                      DisplayCase{"somehost:0", std::nullopt}, DisplayCase{"::1:0", std::nullopt},
                      DisplayCase{":", std::nullopt}, DisplayCase{":x", std::nullopt},
                      DisplayCase{":99999", std::nullopt}, DisplayCase{"0", std::nullopt}),
    [](const auto& test) {
        std::string name;
        for (char c : test.param.display) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return "d" + name;
    });

} // namespace
} // namespace voxwatch::pulse
