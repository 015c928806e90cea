#pragma once

// What the end-to-end tests of handpulse share: starting the program on a display, making input
// with xdotool, a nested Xephyr whose input comes from its own (non-XTEST) devices, the CPU time a
// process has used, and whether it waits to write its standard output.

#include "process.hpp"
#include "x_session.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace handpulse::testing {

inline const std::string idleLine = "0 0 0 0";

// handpulse started in `env`, its stdout and stderr piped to the test.
std::unique_ptr<testsupport::Child> startMonitor(const testsupport::Environment& env);

// Runs xdotool with `args` in `env`; false when it failed.
bool xdotool(const testsupport::Environment& env, const std::vector<std::string>& args);

// Right after a line has come (so the input lands well inside the next window), makes input
// with xdotool and returns the lines up to and including the first that is not idle, and the
// one after it; at most four lines.
std::vector<std::string> linesAfterInput(testsupport::Child& monitor,
                                         const testsupport::Environment& env,
                                         const std::vector<std::string>& xdotoolArgs);
// The same with input that `makeInput` makes; false from it means it could not.
std::vector<std::string> linesAfterInput(testsupport::Child& monitor,
                                         const std::function<bool()>& makeInput);

// An Xephyr shown in a window of `outer`, with the pointer moved over that window, so that the
// outer server's input reaches it through its own virtual devices.
class NestedServer {
public:
    explicit NestedServer(const testsupport::XServer& outer);

    const std::string& display() const { return display_; }
    testsupport::Environment env() const;

private:
    testsupport::Environment outerEnv_;
    std::unique_ptr<testsupport::Child> server_;
    std::string display_;
};

// Seconds of CPU time the process has used so far (all its threads).
double cpuSeconds(pid_t pid);

// The next `count` lines of the monitor (each waited for up to three seconds, "(no line)" when
// none came), with the wall and CPU time they took.
struct Stretch {
    std::vector<std::string> lines;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};
Stretch nextLines(testsupport::Child& monitor, int count);

// A spinning loop uses about as much CPU time as wall time; waiting uses next to none. The
// bound is generous, for machines busy with other work.
inline constexpr double idleCpuShare = 0.2;

// Whether the process sleeps in select(2) waiting for room to write its standard output, as the
// kernel shows its system call and its memory the descriptors it waits for. select is the wait
// that works on terminals on macOS too (its poll(2) does not support devices), so a wait in
// poll does not count.
bool waitsToWriteStdout(pid_t pid);

// A display of a number of its own (from the test process's id), far above those that the other
// tests' servers take, for a server that a test starts, ends and perhaps starts again: when it
// is gone, no other test's server comes up in its place.
std::string unusedDisplay();

// Xvfb on `display` (640x480, no TCP), once it takes clients; throws when it does not start.
std::unique_ptr<testsupport::Child> startXvfb(const std::string& display,
                                              const testsupport::Environment& env);

// Removes what an X server killed with SIGKILL leaves behind: its lock file and its socket, but
// not while a lock names another process.
void removeServerLeftovers(const std::string& display, pid_t server);

} // namespace handpulse::testing
