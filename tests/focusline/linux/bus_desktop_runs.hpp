#pragma once

// What the KDE and GNOME end-to-end tests share: runs of focusline on a private desktop asked
// over D-Bus, checked and parsed, and the clients whose windows they look at.

#include "bus_desktop.hpp"
#include "wayland_desktop.hpp"
#include "x_session.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace focusline_bus {

using testsupport::BusDesktop;
using testsupport::Environment;

// Runs focusline once as the session's user with the session's environment and `changes` (an
// empty value removes a variable): it must end with status 0 within `bound`, write nothing on
// standard error and write exactly one line of one of the two forms; that line, parsed.
nlohmann::ordered_json focusline(const BusDesktop& desktop, const Environment& changes = {},
                                 std::chrono::milliseconds bound = std::chrono::seconds(20));

// The compositor and its XWayland learn of a focus or title change one after the other, each in
// its own time: runs focusline (each run checked as above) until its line is `expected`, which
// passes, or `patience` has passed, which fails with the last line.
::testing::AssertionResult settlesTo(const BusDesktop& desktop,
                                     const nlohmann::ordered_json& expected,
                                     const Environment& changes = {},
                                     std::chrono::milliseconds patience = std::chrono::seconds(10));

nlohmann::ordered_json record(const std::string& name, const std::filesystem::path& program,
                              const std::string& title);

// The project's Wayland fixture client (see tests/focusline/sway/wayland_fixture.cpp): one
// toplevel with this app id and title, until the object goes away; its title changes on
// command.
class NativeWindow {
public:
    NativeWindow(const BusDesktop& desktop, std::string_view appId, std::string_view title);
    const std::filesystem::path& path() const { return client_.path(); }
    void setTitle(std::string_view title) { client_.setTitle(0, title); }

private:
    focusline_wayland::WaylandClient client_;
};

// The X fixture under the desktop's XWayland: one managed window of this class and title.
class XWindow {
public:
    XWindow(const BusDesktop& desktop, std::string_view instance, std::string_view className,
            std::string_view title);
    const std::filesystem::path& path() const { return client_.path(); }

private:
    focusline_wayland::XClient client_;
};

// A program of the distribution started as the session's user, until the object goes away.
class Program {
public:
    Program(const BusDesktop& desktop, const std::vector<std::string>& argv,
            const Environment& changes = {});

private:
    std::unique_ptr<testsupport::Child> child_;
};

// A title of `count` user-perceived characters, each an e with a combining acute accent.
std::string accentedTitle(std::size_t count);

} // namespace focusline_bus
