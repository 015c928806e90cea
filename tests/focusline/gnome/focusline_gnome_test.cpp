// focusline end to end on a headless GNOME Shell with XWayland and the extension as the
// package installs it: native windows (foot, and the project's Wayland fixture, whose title the
// tests set) and XWayland ones (the X fixture). One shell serves every case here.

#include "bus_desktop_runs.hpp"

#include <cctype>
#include <gtest/gtest.h>

namespace focusline_bus {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::GnomeSession;

class GnomeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shell = new GnomeSession(FOCUSLINE_EXTENSION_DIR, FOCUSLINE_TEST_HELPER_DIR);
    }
    static void TearDownTestSuite() {
        delete shell;
        shell = nullptr;
    }
    static GnomeSession* shell;
};

GnomeSession* GnomeTest::shell = nullptr;

TEST_F(GnomeTest, NoWindowIsTheEmptyObject) {
    EXPECT_EQ(focusline(*shell), ordered_json::object());
}

TEST_F(GnomeTest, ANativeWindowIsNamedByItsAppId) {
    Program foot(*shell,
                 {"foot", "-T", "A foot", "--app-id=org.example.foot", "--", "sleep", "600"});
    ASSERT_TRUE(shell->activate("A foot"));
    EXPECT_TRUE(settlesTo(*shell, record("org.example.foot", "/usr/bin/foot", "A foot")));
}

// The line of an XWayland window is the X server's, as on X11.
TEST_F(GnomeTest, AnXWaylandWindowGivesItsX11Line) {
    XWindow x(*shell, "xfixture", "XFixture", "An X title");
    ASSERT_TRUE(shell->activate("An X title"));
    EXPECT_TRUE(settlesTo(*shell, record("XFixture", x.path(), "An X title")));
}

TEST_F(GnomeTest, TheFocusFollowsFromNativeToXWaylandAndBack) {
    XWindow x(*shell, "xfixture", "XFixture", "Behind");
    Program foot(*shell,
                 {"foot", "-T", "In front", "--app-id=org.example.front", "--", "sleep", "600"});
    ASSERT_TRUE(shell->activate("In front"));
    EXPECT_TRUE(settlesTo(*shell, record("org.example.front", "/usr/bin/foot", "In front")));
    ASSERT_TRUE(shell->activate("Behind"));
    EXPECT_TRUE(settlesTo(*shell, record("XFixture", x.path(), "Behind")));
    ASSERT_TRUE(shell->activate("In front"));
    EXPECT_TRUE(settlesTo(*shell, record("org.example.front", "/usr/bin/foot", "In front")));
}

TEST_F(GnomeTest, ATitleChangeAndA600CharacterTitle) {
    NativeWindow native(*shell, "org.example.titles", "Before");
    ASSERT_TRUE(shell->activate("Before"));
    EXPECT_TRUE(settlesTo(*shell, record("org.example.titles", native.path(), "Before")));
    native.setTitle("After \"quoted\"\ttab \\ \xc3\xa9");
    EXPECT_TRUE(settlesTo(
        *shell, record("org.example.titles", native.path(), "After \"quoted\"\ttab \\ \xc3\xa9")));
    native.setTitle(accentedTitle(600));
    EXPECT_TRUE(settlesTo(*shell, record("org.example.titles", native.path(), accentedTitle(500))));
}

// Every byte but letters, digits and slashes escaped, as a bus address may carry them.
std::string escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/') {
            out.push_back(c);
        } else {
            out += {'%', digits[byte >> 4], digits[byte & 0xF]};
        }
    }
    return out;
}

// However the session names its bus, the answer is the same: by the runtime folder's socket
// alone, by a list whose first socket is gone, or by an address that only the library speaks
// (the bus reached through systemd-stdio-bridge), for which focusline loads sd-bus.
TEST_F(GnomeTest, TheBusIsFoundHoweverTheSessionNamesIt) {
    NativeWindow native(*shell, "org.example.bus", "Found");
    ASSERT_TRUE(shell->activate("Found"));
    const auto socket = (shell->runtimeDir() / "bus").string();
    const auto gone = (shell->runtimeDir() / "gone").string();
    const std::pair<const char*, std::string> addresses[] = {
        {"the runtime folder's socket", ""}, // the variable left out
        {"a list whose first socket is gone", "unix:path=" + gone + ";unix:path=" + socket},
        {"an address only the library speaks",
         "unixexec:path=" + escaped(STDIO_BRIDGE_PATH) +
             ",argv1=" + escaped("--bus-path=unix:path=" + socket)},
    };
    for (const auto& [label, address] : addresses) {
        SCOPED_TRACE(label);
        EXPECT_EQ(focusline(*shell, {{"DBUS_SESSION_BUS_ADDRESS", address}}),
                  record("org.example.bus", native.path(), "Found"));
    }
}

} // namespace
} // namespace focusline_bus
