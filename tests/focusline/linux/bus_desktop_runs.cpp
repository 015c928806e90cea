#include "bus_desktop_runs.hpp"

#include "x_desktop.hpp"
#include "x_session.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace focusline_bus {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::Child;
using testsupport::Streams;

namespace {

constexpr auto patience = 60s;

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

Streams quietErrors() {
    Streams streams;
    streams.pipeStderr = false;
    return streams;
}

} // namespace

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
    : path_(desktop.install(WAYLAND_FIXTURE_PATH)) {
    static int count = 0;
    commands_ = desktop.runtimeDir() /
                ("commands-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    if (::mkfifo(commands_.c_str(), 0600) != 0 || ::chmod(commands_.c_str(), 0666) != 0) {
        throw std::runtime_error("cannot make " + commands_.string());
    }
    child_ = std::make_unique<Child>(
        desktop.clientCommand({path_.string(), "commands=" + commands_.string(), "window",
                               "app-id=" + hex(appId), "title=" + hex(title)}),
        desktop.clientEnv(), quietErrors());
    auto line = child_->readLine(patience);
    if (line != "ready") {
        throw std::runtime_error("Wayland fixture: " + line.value_or("no answer"));
    }
    pipe_ = ::open(commands_.c_str(), O_WRONLY | O_CLOEXEC);
    if (pipe_ < 0) {
        throw std::runtime_error("cannot open " + commands_.string());
    }
}

NativeWindow::~NativeWindow() {
    child_->stop();
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
}

void NativeWindow::setTitle(std::string_view title) {
    auto text = "title 0 " + hex(title) + "\n";
    if (::write(pipe_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot change the fixture's title");
    }
    auto answer = child_->readLine(patience);
    if (!answer || !answer->starts_with("ok")) {
        throw std::runtime_error("title: " + answer.value_or("no answer"));
    }
}

XWindow::XWindow(const BusDesktop& desktop, std::string_view instance, std::string_view className,
                 std::string_view title)
    : path_(desktop.install(X_FIXTURE_PATH)) {
    std::string wmClass(instance);
    wmClass.push_back('\0');
    wmClass += className;
    wmClass.push_back('\0');
    child_ = std::make_unique<Child>(
        desktop.clientCommand({path_.string(), "await-manager", "window",
                               "prop=WM_CLASS:STRING:8:" + hex(wmClass),
                               "prop=_NET_WM_NAME:UTF8_STRING:8:" + hex(title),
                               "prop=_NET_WM_PID:CARDINAL:32:@pid", "managed"}),
        desktop.clientEnv(), quietErrors());
    auto line = child_->readLine(patience);
    if (!line || !line->starts_with("ready")) {
        throw std::runtime_error("X fixture: " + line.value_or("no answer"));
    }
}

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
