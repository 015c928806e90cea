#pragma once

// Pointer warps on X11: a client can move the pointer with WarpPointer, which makes no raw event,
// so such movement is found by asking where the pointer is, once a tick, and comparing with the
// previous answer. The pointer moved by a warp when it is elsewhere and no raw motion came
// between the two answers to explain it. The server orders its events and replies: an event
// carries the number of the last request the server had handled when it sent it, so motion is
// placed before or after a position answer by that number. Plain values only, so the reckoning
// is tested without a server.

#include <cstdint>
#include <optional>

namespace handpulse::x11 {

// Where the pointer is: the root window of its screen, and its place on that root.
struct PointerPosition {
    std::uint32_t root = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;

    bool operator==(const PointerPosition&) const = default;
};

class WarpWatch {
public:
    // A position query went out as request `sequence`.
    void asked(std::uint32_t sequence) { asked_ = sequence; }
    // The request number of the query still unanswered, if one is.
    std::optional<std::uint32_t> asked() const { return asked_; }

    // Raw motion that moves the pointer, sent once the server had handled request `sequence`.
    void moved(std::uint32_t sequence);

    // The answer to the query: true when the pointer is elsewhere than at the previous answer and
    // no motion came between the two. The first answer only gives the place.
    bool answered(PointerPosition position);

    // Whether an answer has given the pointer's place yet.
    bool placed() const { return known_.has_value(); }
    // Whether motion came since the last answer, which no longer tells where the pointer is.
    bool movedSinceAnswer() const { return motionBefore_ || motionAfter_; }

    // The query brought no position (an error): the next answer is compared with the last place
    // known, and motion since then still explains a move.
    void unanswered();

private:
    std::optional<PointerPosition> known_;
    std::optional<std::uint32_t> asked_;
    bool motionBefore_ = false; // since the last answer, before the query asked_ was handled
    bool motionAfter_ = false;  // after the query asked_ was handled
};

} // namespace handpulse::x11
