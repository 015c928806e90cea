#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll() takes a negative timeout as "wait for ever".
std::chrono::milliseconds remaining(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Held from the making of a child's pipes until it has been spawned: pipes get their
// close-on-exec flag in a second step, and a child spawned by another thread in between would
// keep this child's pipe open and delay the end of its output.
std::mutex spawning;

// A pipe whose ends are not inherited by children other than through dup2.
bool makePipe(int (&fds)[2]) {
    if (::pipe(fds) != 0) {
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
}

// Resetting to -1 makes a second call harmless and lets the readers see that the stream is closed.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Waits until `fd` is readable or the deadline passes; false on timeout.
bool readable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out again on each pass, so a signal interrupting poll() does not
        // restart the full timeout. A hang-up also counts as readable: the following read() then
        // returns 0 and reports the end of the stream.
        int n = ::poll(&p, 1, static_cast<int>(remaining(deadline).count()));
        if (n > 0) {
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

} // namespace

Environment environmentWith(const Environment& changes) {
    Environment env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        // Splits at the first '=' only, so "A=b=c" gives the key A and the value "b=c".
        auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [key, value] : changes) {
        if (value.empty()) {
            env.erase(key);
        } else {
            env[key] = value;
        }
    }
    return env;
}

Child::Child(const std::vector<std::string>& argv, const Environment& env, Streams streams,
             const std::string& workDir) {
    if (argv.empty()) {
        throw std::invalid_argument("Child needs a program");
    }
    // Held until the constructor returns, which also covers closing the parent's copies of the
    // write ends.
    std::lock_guard lock(spawning);
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // A given stdoutFd wins over pipeStdout: no pipe is made, stdout_ stays -1 and readLine()
    // returns nothing.
    if (streams.pipeStdout && !streams.stdoutFd && !makePipe(outPipe)) {
        throw std::runtime_error("pipe failed");
    }
    if (streams.pipeStderr && !makePipe(errPipe)) {
        throw std::runtime_error("pipe failed");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as stdin, a child that reads input gets end of file instead of waiting on the
    // test's own stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (streams.stdoutFd) {
        posix_spawn_file_actions_adddup2(&actions, *streams.stdoutFd, 1);
    } else if (outPipe[1] >= 0) {
        // The pipe's descriptors are closed on exec, but the copy dup2 makes on 1 is not, so it is
        // the only one the program keeps.
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (errPipe[1] >= 0) {
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!workDir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    }

    // A test may have ignored SIGPIPE for itself; the child starts with default dispositions.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A child inherits the signal mask of the spawning thread. With SIGTERM blocked there, stop()
    // would sit out its whole grace period before SIGKILL, so the child starts with nothing
    // blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two signal sets above take effect only when these flags are set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env) {
        envStrings.push_back(key + "=" + value);
    }
    // Pointers are taken only after envStrings is complete: a growing vector moves its strings,
    // and short strings hold their characters inside themselves.
    std::vector<char*> envp;
    for (auto& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    // Returns the error number directly rather than through errno, hence strerror(rc) below.
    int rc = ::posix_spawnp(&pid_, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write ends, or its reads would never see end of file after the
    // child exits.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (rc != 0) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        pid_ = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    stdout_ = outPipe[0];
    stderr_ = errPipe[0];
}

Child::~Child() {
    // Stops and reaps an unfinished child before its pipes are closed; this can block for the
    // grace period and longer.
    if (pid_ > 0 && !status_) {
        stop();
    }
    closeFd(stdout_);
    closeFd(stderr_);
}

// Polls with WNOHANG every 5 ms. A process can be reaped only once, so the status is kept and
// later calls return it without asking the system again.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (status_) {
        return status_;
    }
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            return status_;
        }
        if (r < 0 && errno != EINTR) {
            return std::nullopt;
        }
        // Checked after waitpid(), so a timeout of zero still looks once and collects a child that
        // has already ended; running() relies on this.
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Child::running() {
    // Asking has a side effect: an ended child is reaped here and its status stored.
    return !wait(std::chrono::milliseconds(0));
}

void Child::signal(int sig) {
    // Once the child is reaped the system may give its pid to another process, so no signal may be
    // sent after that.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, sig);
    }
}

int Child::stop(std::chrono::milliseconds grace) {
    if (status_) {
        return *status_;
    }
    signal(SIGTERM);
    if (auto s = wait(grace)) {
        return *s;
    }
    signal(SIGKILL);
    // SIGKILL cannot be caught, but the process must still be reaped; -1 means that did not happen
    // within ten seconds.
    return wait(std::chrono::milliseconds(10000)).value_or(-1);
}

// Bytes after the line feed stay in stdoutPending_ for the next call: after reading "a\nbc" this
// returns "a" and keeps "bc". If the pipe then closes, the result is nothing, and "bc" can still
// be fetched with readAllStdout().
std::optional<std::string> Child::readLine(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto nl = stdoutPending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = stdoutPending_.substr(0, nl);
            stdoutPending_.erase(0, nl + 1);
            return line;
        }
        if (stdout_ < 0 || !readable(stdout_, deadline)) {
            return std::nullopt;
        }
        char buf[4096];
        ssize_t n = ::read(stdout_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            closeFd(stdout_);
            return std::nullopt;
        }
        stdoutPending_.append(buf, static_cast<size_t>(n));
    }
}

// Returns what has arrived when the stream ends or time runs out, including leftovers from
// readLine(). On a timeout the descriptor stays open, so a later call can go on reading.
std::string Child::readAll(int& fd, std::string& pending, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (fd >= 0 && readable(fd, deadline)) {
        char buf[65536];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            closeFd(fd);
            break;
        }
        pending.append(buf, static_cast<size_t>(n));
    }
    std::string all;
    // The swap empties the pending buffer, so no byte is handed out twice.
    all.swap(pending);
    return all;
}

std::string Child::readAllStdout(std::chrono::milliseconds timeout) {
    return readAll(stdout_, stdoutPending_, timeout);
}

std::string Child::readAllStderr(std::chrono::milliseconds timeout) {
    return readAll(stderr_, stderrPending_, timeout);
}

void Child::closeStdout() {
    closeFd(stdout_);
}

bool RunResult::exitedWith(int code) const {
    // A copy: macOS's status macros read their argument as *(int *)&(status), which on this
    // const member would cast the const away.
    int raw = status;
    return !timedOut && WIFEXITED(raw) && WEXITSTATUS(raw) == code;
}

RunResult run(const std::vector<std::string>& argv, const Environment& env,
              std::chrono::milliseconds timeout) {
    // One deadline covers all three steps: if stdout takes 9000 of 10000 ms, stderr and the wait
    // share the last 1000.
    auto deadline = Clock::now() + timeout;
    Child child(argv, env);
    RunResult result;
    // Drain stdout first, then stderr; the programs under test write little to stderr, so
    // a full stderr pipe cannot stall them while stdout is being read.
    result.out = child.readAllStdout(remaining(deadline));
    result.err = child.readAllStderr(remaining(deadline));
    if (auto status = child.wait(remaining(deadline))) {
        result.status = *status;
    } else {
        result.timedOut = true;
        result.status = child.stop();
    }
    return result;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries are skipped: "/usr/bin::/bin" tries /usr/bin and /bin, not the current
        // directory.
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

} // namespace testsupport
