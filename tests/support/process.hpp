#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

using Environment = std::map<std::string, std::string>;

// The current environment with `changes` applied; an empty value removes the variable.
Environment environmentWith(const Environment& changes);

// How the child's standard streams are connected.
struct Streams {
    bool pipeStdout = true;      // else /dev/null
    bool pipeStderr = true;      // else /dev/null
    std::optional<int> stdoutFd; // give the child this descriptor as stdout instead
};

// A child process started by a test. The test owns exactly this process: it is stopped by its
// id (SIGTERM, then SIGKILL) when the object goes away, unless it has already been reaped.
class Child {
public:
    Child(const std::vector<std::string>& argv, const Environment& env, Streams streams = {},
          const std::string& workDir = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Waits for the child to end; the raw wait status, or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    bool running();
    // SIGTERM, and SIGKILL when it has not ended after `grace`. Returns the wait status.
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    void signal(int sig);

    // Reads one line (without its line feed) from the child's stdout pipe; nothing when the
    // pipe closes or the timeout passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything the child wrote so far and until it closes the stream (or the timeout).
    std::string readAllStdout(std::chrono::milliseconds timeout);
    std::string readAllStderr(std::chrono::milliseconds timeout);
    // Closes our end of the child's stdout pipe, as a reader going away would.
    void closeStdout();

private:
    std::string readAll(int& fd, std::string& pending, std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    std::optional<int> status_;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string stdoutPending_;
    std::string stderrPending_;
};

struct RunResult {
    int status = -1; // raw wait status
    bool timedOut = false;
    std::string out;
    std::string err;

    bool exitedWith(int code) const;
};

// Runs a program to its end (killing it after `timeout`) and collects both streams.
RunResult run(const std::vector<std::string>& argv, const Environment& env,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Whether a program of that name is on PATH.
bool onPath(const std::string& program);

} // namespace testsupport
