#include "session_linux.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace focusline {
namespace {

using B = Backend;

struct Case {
    const char* label;
    SessionNames names;
    std::vector<Backend> expected;
};

// Each desktop pays only for its own tries: KDE and GNOME sessions skip the foreign-toplevel
// protocol neither offers, other Wayland sessions skip both bus backends, and X11 sessions
// (no WAYLAND_DISPLAY) go straight to the X server whatever desktop they name.
TEST(BackendsFor, EachSessionTriesOnlyItsOwnBackendsInOrder) {
    const Case cases[] = {
        {"nothing named", {}, {B::x11}},
        {"an empty SWAYSOCK and display", {"", "", "KDE"}, {B::x11}},
        {"sway", {"/run/sway.sock", "wayland-1", "sway"}, {B::swayIpc, B::foreignToplevel, B::x11}},
        {"another wlroots compositor", {{}, "wayland-0", "Hyprland"}, {B::foreignToplevel, B::x11}},
        {"a Wayland display, no desktop named",
         {{}, "wayland-0", {}},
         {B::foreignToplevel, B::x11}},
        {"Plasma on Wayland", {{}, "wayland-0", "KDE"}, {B::kwin, B::x11}},
        {"GNOME on Wayland", {{}, "wayland-0", "GNOME"}, {B::gnomeShell, B::x11}},
        {"Ubuntu's GNOME", {{}, "wayland-0", "ubuntu:GNOME"}, {B::gnomeShell, B::x11}},
        {"GNOME Classic", {{}, "wayland-0", "GNOME-Classic:GNOME"}, {B::gnomeShell, B::x11}},
        {"Plasma on X11", {{}, {}, "KDE"}, {B::x11}},
        {"GNOME on X11", {{}, "", "GNOME"}, {B::x11}},
        {"a desktop merely like GNOME",
         {{}, "wayland-0", "GNOME-Flashback"},
         {B::foreignToplevel, B::x11}},
        {"the names in another case", {{}, "wayland-0", "kde:gnome"}, {B::foreignToplevel, B::x11}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backendsFor(c.names), c.expected) << c.label;
    }
}

TEST(NamesDesktop, MatchesWholeEntriesOfTheList) {
    EXPECT_TRUE(namesDesktop("KDE", "KDE"));
    EXPECT_TRUE(namesDesktop("X-Cinnamon:KDE", "KDE"));
    EXPECT_TRUE(namesDesktop("KDE:", "KDE"));
    EXPECT_FALSE(namesDesktop("KDE4", "KDE"));
    EXPECT_FALSE(namesDesktop("", "KDE"));
    EXPECT_FALSE(namesDesktop(":", "KDE"));
    EXPECT_FALSE(namesDesktop(std::nullopt, "KDE"));
}

} // namespace
} // namespace focusline
