#include "bus_desktop_runs.hpp"

#include "x_desktop.hpp"
#include "x_session.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace focusline_bus {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::Child;
using testsupport::Streams;

ordered_json focusline(const BusDesktop& desktop, const Environment& changes,
                       std::chrono::milliseconds bound) {
    auto env = desktop.clientEnv();
    for (const auto& [key, value] : changes) {
        if (value.empty()) {
            env.erase(key);
        } else {
            env[key] = value;
        }
    }
    auto program = desktop.install(FOCUSLINE_PATH);
    auto result = testsupport::run(desktop.clientCommand({program.string()}), env, bound);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with("\n")) << result.out;
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    auto line = result.out.substr(0, result.out.find('\n'));
    EXPECT_TRUE(focusline_e2e::emptyObjectOrRecord(line)) << line;
    return ordered_json::parse(line, nullptr, false);
}

::testing::AssertionResult settlesTo(const BusDesktop& desktop, const ordered_json& expected,
                                     const Environment& changes,
                                     std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    for (;;) {
        auto line = focusline(desktop, changes);
        if (line == expected) {
            return ::testing::AssertionSuccess();
        }
        if (std::chrono::steady_clock::now() >= end) {
            return ::testing::AssertionFailure()
                   << "the line stayed " << line.dump() << ", not " << expected.dump();
        }
        std::this_thread::sleep_for(50ms);
    }
}

ordered_json record(const std::string& name, const std::filesystem::path& program,
                    const std::string& title) {
    return ordered_json{
        {"name", name}, {"path", std::filesystem::canonical(program).string()}, {"title", title}};
}

NativeWindow::NativeWindow(const BusDesktop& desktop, std::string_view appId,
                           std::string_view title)
    : client_(desktop, {{std::string(appId), std::string(title)}}) {}

XWindow::XWindow(const BusDesktop& desktop, std::string_view instance, std::string_view className,
                 std::string_view title)
    : client_(desktop, {"await-manager", "window", focusline_wayland::wmClass(instance, className),
                        focusline_wayland::netName(title), "prop=_NET_WM_PID:CARDINAL:32:@pid",
                        "managed"}) {}

Program::Program(const BusDesktop& desktop, const std::vector<std::string>& argv,
                 const Environment& changes) {
    auto env = desktop.clientEnv();
    for (const auto& [key, value] : changes) {
        env[key] = value;
    }
    Streams streams;
    streams.pipeStdout = false;
    streams.pipeStderr = false;
    child_ = std::make_unique<Child>(desktop.clientCommand(argv), env, streams);
}

std::string accentedTitle(std::size_t count) {
    std::string title;
    for (std::size_t i = 0; i < count; ++i) {
        title += "e\xcc\x81";
    }
    return title;
}

} // namespace focusline_bus
