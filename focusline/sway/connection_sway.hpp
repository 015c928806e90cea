#pragma once

// One GET_TREE exchange with sway over its IPC socket, bounded in time: the socket is
// non-blocking, and every wait for it ends at a deadline however the peer behaves.

#include <chrono>
#include <string>
#include <string_view>

namespace focusline::sway {

using Deadline = std::chrono::steady_clock::time_point;

struct TreeReply {
    enum class Outcome {
        silent,   // no peer, or not one byte back by the deadline: not sway, or not answering
        failed,   // the peer answered, then the reply went wrong (cut, malformed, too late)
        complete, // `payload` holds the whole tree
    };
    Outcome outcome = Outcome::silent;
    std::string payload;
};

// Connects to the socket at `path`, sends GET_TREE and reads its reply.
TreeReply fetchTree(std::string_view path, Deadline deadline);

} // namespace focusline::sway
