// The date stepped while the program runs, forward and back by an hour, as a user setting the
// time or a time correction does. libfaketime moves the program's wall clock alone (its
// monotonic clock is left as it is) through a file the test rewrites. A window is the time that
// passed, so input from before a step forward does not come back, and input just after a step
// back is not lost.

#include "monitor_session.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr long hour = 3600;

// Debian's faketime package puts the library in the multiarch folder.
std::optional<fs::path> fakeTimeLibrary() {
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/faketime", "/usr/lib/faketime"}) {
        fs::path library = fs::path(folder) / "libfaketime.so.1";
        if (fs::exists(library)) {
            return library;
        }
    }
    return std::nullopt;
}

// Whether the process has a library of that file name mapped.
bool loaded(pid_t pid, const std::string& library) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string mapping;
    while (std::getline(maps, mapping)) {
        if (mapping.ends_with("/" + library)) {
            return true;
        }
    }
    return false;
}

long realNow() {
    return static_cast<long>(std::time(nullptr));
}

class ClockStep : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("xdotool"))
            << "Xvfb and xdotool are installed by tools/setup test";
        std::optional<fs::path> library = fakeTimeLibrary();
        ASSERT_TRUE(library) << "libfaketime is installed by tools/setup test (package faketime)";
        server = std::make_unique<testsupport::XServer>();
        offsetFile = server->home() / "faketime.rc";
        shift(0);
        faked = server->env();
        faked["LD_PRELOAD"] = library->string();
        faked["FAKETIME_TIMESTAMP_FILE"] = offsetFile.string();
        faked["FAKETIME_NO_CACHE"] = "1";
        faked["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
        // The sanitizer runtime would insist on coming first among the preloaded libraries.
        const char* asan = std::getenv("ASAN_OPTIONS");
        faked["ASAN_OPTIONS"] =
            std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";

        monitor = startMonitor(faked);
        ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
        ASSERT_TRUE(loaded(monitor->pid(), library->filename().string()))
            << "the program runs without libfaketime";
    }

    // Ends the monitor as its reader would, so that libfaketime removes the shared memory it
    // made, named after the process; what a monitor that had to be killed left is removed here.
    void TearDown() override {
        if (!monitor) {
            return;
        }
        pid_t pid = monitor->pid();
        monitor->closeStdout();
        if (!monitor->wait(3s)) {
            monitor->stop();
        }
        std::error_code ignored;
        fs::remove("/dev/shm/faketime_shm_" + std::to_string(pid), ignored);
        fs::remove("/dev/shm/sem.faketime_sem_" + std::to_string(pid), ignored);
    }

    // Sets the program's date `seconds` away from the real one, replacing the file at once so
    // that libfaketime never reads half of it.
    void shift(long seconds) {
        fs::path written = offsetFile;
        written += ".new";
        std::ofstream(written) << (seconds < 0 ? "" : "+") << seconds << "\n";
        fs::rename(written, offsetFile);
    }

    // The date as a process under the same libfaketime set-up sees it, in seconds since the
    // epoch; it tells that the set-up works.
    long fakedNow() {
        auto date = testsupport::run({"date", "+%s"}, faked, 5s);
        return date.exitedWith(0) ? std::stol(date.out) : 0;
    }

    std::unique_ptr<testsupport::XServer> server;
    fs::path offsetFile;
    testsupport::Environment faked;
    std::unique_ptr<testsupport::Child> monitor;
};

TEST_F(ClockStep, ForwardDoesNotBringBackEarlierInput) {
    std::vector<std::string> lines = linesAfterInput(*monitor, server->env(), {"key", "a"});
    ASSERT_GE(lines.size(), 2U);
    ASSERT_EQ(lines[lines.size() - 2], "1 0 0 1");
    ASSERT_EQ(lines.back(), idleLine);

    ASSERT_TRUE(monitor->readLine(3s));
    shift(hour);
    EXPECT_LT(std::labs(fakedNow() - realNow() - hour), 60) << "the date was not moved";

    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine)
        << "a key pressed seconds before the step showed again";
    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

TEST_F(ClockStep, BackDoesNotLoseTheInputAfterIt) {
    ASSERT_TRUE(monitor->readLine(3s));
    shift(-hour);
    EXPECT_LT(std::labs(fakedNow() - realNow() + hour), 60) << "the date was not moved";
    ASSERT_TRUE(xdotool(server->env(), {"key", "a"}));

    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), "1 0 0 1")
        << "a key pressed just after the step was lost";
    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
    EXPECT_EQ(monitor->readAllStderr(0ms), "");
}

} // namespace
} // namespace handpulse::testing
