// A stand-in for voxwatch's run around its deadline, for the tests: it arms the deadline with
// short bounds and then gets stuck, or writes its own line, in the way its first argument says.
//
//   deadline_probe hang            stuck forever before writing anything
//   deadline_probe thread          stuck forever, with the signal left to another thread
//   deadline_probe own-then-hang   writes "1" and gets stuck in an exit handler
//   deadline_probe own-at US       writes "1" US microseconds after the start, with bounds of
//                                  0.02 and 0.5 s (so US near 20000 meets the first)
//   deadline_probe open PATH       opens PATH for writing, then stuck forever
//   deadline_probe masked PROGRAM ARGS...
//                                  starts PROGRAM (this one, or voxwatch) with the deadline's
//                                  signal blocked and ignored, as a parent may leave them

#include "audio_platform.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto answerBy = 200ms;
constexpr auto shortAnswerBy = 20ms;
constexpr auto endBy = 500ms;
constexpr std::string_view fallbackLine = "0\n";

[[noreturn]] void stuck() {
    for (;;) {
        ::pause();
    }
}

void ownLine() {
    voxwatch::platform::beginOwnLine();
    std::fputs("1\n", stdout);
    std::fflush(stdout);
    voxwatch::platform::ownLineDone();
}

void blockAlarm(int how) {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::pthread_sigmask(how, &alarm, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "masked" && argc > 2) {
        blockAlarm(SIG_BLOCK);
        std::signal(SIGALRM, SIG_IGN);
        ::execv(argv[2], argv + 2);
        return 2;
    }
    voxwatch::platform::armDeadline(fallbackLine, mode == "own-at" ? shortAnswerBy : answerBy,
                                    endBy);
    if (mode == "hang") {
        stuck();
    }
    if (mode == "thread") {
        // The thread inherits the mask without the signal; the main thread then blocks it.
        std::thread([] { stuck(); }).detach();
        blockAlarm(SIG_BLOCK);
        stuck();
    }
    if (mode == "own-then-hang") {
        std::atexit([] { stuck(); });
        ownLine();
        return 0;
    }
    if (mode == "own-at" && argc > 2) {
        const auto at = start + std::chrono::microseconds(std::stol(argv[2]));
        while (Clock::now() < at) {
        }
        ownLine();
        return 0;
    }
    if (mode == "open" && argc > 2) {
        if (::open(argv[2], O_RDWR | O_CLOEXEC) < 0) {
            return 3;
        }
        stuck();
    }
    return 2;
}
