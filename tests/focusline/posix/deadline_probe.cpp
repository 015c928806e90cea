// Runs the run's deadline through one of the ways a run can end, named by its argument: stuck
// (asleep, spinning, or with the signal left blocked and ignored by whoever started it), its
// line written slowly across the deadline, or the line out before it.

#include "deadline.hpp"
#include "json_line.hpp"

#include <chrono>
#include <csignal>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

[[noreturn]] void stayAsleep() {
    for (;;) {
        ::pause();
    }
}

[[noreturn]] void spin() {
    volatile unsigned long turns = 0;
    for (;;) {
        turns = turns + 1;
    }
}

constexpr std::string_view line = R"({"name":"n","path":"p","title":"t"})";

} // namespace

int main(int argc, char** argv) {
    const std::string_view how = argc > 1 ? argv[1] : "";
    if (how == "inherited") {
        // As a parent may leave them, across exec: the signal blocked and ignored.
        std::signal(SIGALRM, SIG_IGN);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::sigprocmask(SIG_BLOCK, &alarm, nullptr);
    }
    const bool soon = how != "line then stuck" && how != "line in time";
    focusline::armDeadline(soon ? 100ms : 1000ms, focusline::emptyObjectLine);
    if (how == "asleep" || how == "inherited") {
        stayAsleep();
    }
    if (how == "spinning") {
        spin();
    }
    if (how == "slow line") {
        focusline::writeBeforeDeadline(line, [](std::string_view text) {
            std::this_thread::sleep_for(300ms);
            focusline::writeLine(text);
        });
        return 0;
    }
    focusline::writeBeforeDeadline(line, focusline::writeLine);
    if (how == "line then stuck") {
        stayAsleep();
    }
    return 0;
}
