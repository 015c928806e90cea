#pragma once

// Writing one report line whole to an output that may take part of it at a time, or nothing for
// a while (a non-blocking pipe that is full). What is left of the line is offered again once the
// output has room, so every line goes out once and whole; only a failure other than a full
// output ends the writing.

#include <cstddef>
#include <functional>
#include <string_view>

namespace handpulse {

// What one write of the rest of a line came to.
struct Written {
    enum class Outcome {
        wrote,  // `bytes` of the bytes offered went out
        full,   // nothing went out: the output takes no more for now
        failed, // the output is gone or broken
    };
    Outcome outcome = Outcome::failed;
    std::size_t bytes = 0;
};

// Offers `rest` to the output once.
using WriteSome = std::function<Written(std::string_view rest)>;
// Waits until the output has room again (or has failed, which the next write then tells); false
// when the waiting itself failed.
using AwaitRoom = std::function<bool()>;

// Writes `line` whole, waiting for room whenever the output is full. False at the first failure:
// a failed write, a failed wait, or a write that claims to have taken nothing or more than it was
// offered.
bool writeWhole(std::string_view line, const WriteSome& writeSome, const AwaitRoom& awaitRoom);

} // namespace handpulse
