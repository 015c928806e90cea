#include "monitor_session.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace handpulse::testing {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::Environment;

std::unique_ptr<Child> startMonitor(const Environment& env) {
    return std::make_unique<Child>(std::vector<std::string>{HANDPULSE_PATH}, env);
}

bool xdotool(const Environment& env, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::run(argv, env, 10s).exitedWith(0);
}

std::vector<std::string> linesAfterInput(Child& monitor, const Environment& env,
                                         const std::vector<std::string>& xdotoolArgs) {
    return linesAfterInput(monitor, [&] { return xdotool(env, xdotoolArgs); });
}

std::vector<std::string> linesAfterInput(Child& monitor, const std::function<bool()>& makeInput) {
    std::vector<std::string> lines;
    if (!monitor.readLine(3s)) {
        lines.push_back("(no line before the input)");
        return lines;
    }
    if (!makeInput()) {
        lines.push_back("(the input could not be made)");
        return lines;
    }
    bool shown = false;
    // With idle, "1 0 0 1", idle coming in, the second line sets `shown` and the third ends the
    // loop, giving three lines. If the fourth is the first that is not idle, the limit leaves out
    // the one after it.
    while (lines.size() < 4) {
        auto line = monitor.readLine(3s);
        lines.push_back(line.value_or("(no line)"));
        if (!line || shown) {
            break;
        }
        shown = *line != idleLine;
    }
    return lines;
}

NestedServer::NestedServer(const testsupport::XServer& outer) : outerEnv_(outer.env()) {
    testsupport::Streams streams;
    streams.pipeStderr = false;
    // With -displayfd 1 Xephyr picks a free display number and writes it to its stdout once it is
    // ready, so reading that line also waits for start-up. -noreset keeps the server from
    // resetting whenever its last client, such as a finished xdotool, disconnects.
    server_ =
        std::make_unique<Child>(std::vector<std::string>{"Xephyr", "-displayfd", "1", "-nolisten",
                                                         "tcp", "-noreset", "-screen", "640x480"},
                                outerEnv_, streams, outer.home().string());
    auto number = server_->readLine(10s);
    if (!number || number->empty()) {
        throw std::runtime_error("Xephyr did not report a display");
    }
    display_ = ":" + *number;
    bool shown = testsupport::waitUntil(
        [&] {
            return xdotool(outerEnv_, {"search", "--onlyvisible", "--name", "Xephyr"});
        },
        10s);
    // Over the window, the outer server's keys and buttons go to Xephyr. A warp makes no input
    // event of the outer server, but Xephyr sees the pointer arrive.
    if (!shown || !xdotool(outerEnv_, {"mousemove", "320", "240"})) {
        throw std::runtime_error("Xephyr's window did not appear on " + outer.display());
    }
}

Environment NestedServer::env() const {
    Environment env = outerEnv_;
    env["DISPLAY"] = display_;
    return env;
}

double cpuSeconds(pid_t pid) {
    // Nanoseconds on the CPU, the first field; finer than the clock ticks of /proc/PID/stat.
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    if (schedstat >> nanoseconds) {
        return nanoseconds * 1e-9;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or ")", so counting starts
    // after the last ")". Skipping ") " makes the first field read number 3, the state.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a
        // second give 2.0 s.
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A missing line does not end the loop, so `lines` has `count` entries either way. The CPU
// readings are taken outside the wall clock's span, so their own cost is not in the wall time.
Stretch nextLines(Child& monitor, int count) {
    Stretch stretch;
    double cpuBefore = cpuSeconds(monitor.pid());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        stretch.lines.push_back(monitor.readLine(3s).value_or("(no line)"));
    }
    stretch.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stretch.cpuSeconds = cpuSeconds(monitor.pid()) - cpuBefore;
    return stretch;
}

bool waitsToWriteStdout(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    // "running", or the number of the system call it sleeps in and its arguments in hexadecimal:
    // for select (glibc makes it pselect6) the count of descriptors and the addresses of the
    // read, write and exception sets.
    std::ifstream call(proc + "/syscall");
    long number = -1;
    std::string count;
    std::string readSet;
    std::string writeSet;
    if (!(call >> number >> count >> readSet >> writeSet) ||
        (number != SYS_select && number != SYS_pselect6)) {
        return false;
    }
    const auto descriptors = std::stoull(count, nullptr, 16);
    const auto writeSetAt = std::stoull(writeSet, nullptr, 16);
    if (descriptors <= STDOUT_FILENO || descriptors > FD_SETSIZE || writeSetAt == 0) {
        return false;
    }
    fd_set set;
    FD_ZERO(&set);
    int memory = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (memory < 0) {
        return false;
    }
    // The set's first bytes, which hold descriptor 1.
    ssize_t got = ::pread(memory, &set, sizeof(long), static_cast<off_t>(writeSetAt));
    ::close(memory);
    return got == static_cast<ssize_t>(sizeof(long)) && FD_ISSET(STDOUT_FILENO, &set);
}

std::string unusedDisplay() {
    for (int number = 600 + ::getpid() % 300;; ++number) {
        std::string n = std::to_string(number);
        if (!std::filesystem::exists("/tmp/.X" + n + "-lock") &&
            !std::filesystem::exists("/tmp/.X11-unix/X" + n)) {
            return ":" + n;
        }
    }
}

std::unique_ptr<testsupport::Child> startXvfb(const std::string& display,
                                              const testsupport::Environment& env) {
    testsupport::Streams streams;
    streams.pipeStderr = false;
    auto server = std::make_unique<testsupport::Child>(
        std::vector<std::string>{"Xvfb", display, "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                 "-screen", "0", "640x480x24"},
        env, streams);
    // It writes its number once it takes clients.
    if (!server->readLine(10s)) {
        throw std::runtime_error("Xvfb did not start on " + display);
    }
    return server;
}

void removeServerLeftovers(const std::string& display, pid_t server) {
    const std::string number = display.substr(1);
    const std::filesystem::path lock = "/tmp/.X" + number + "-lock";
    std::error_code ignored;
    if (std::filesystem::exists(lock)) {
        std::ifstream text(lock);
        pid_t owner = 0;
        if (!(text >> owner) || owner != server) {
            return;
        }
        std::filesystem::remove(lock, ignored);
    }
    // A server started on a number given to it (an unusedDisplay()) makes no lock file, and
    // leaves its socket behind all the same.
    std::filesystem::remove(std::filesystem::path("/tmp/.X11-unix") / ("X" + number), ignored);
}

} // namespace handpulse::testing
