#pragma once

// A Wayland connection whose every wait ends at a deadline. libwayland's own roundtrip waits
// as long as the compositor takes; here the socket is connected without blocking and read
// with prepare_read, poll and read_events, so a compositor that never answers costs the time
// left and no more. libwayland's messages are kept off standard error.

#include <chrono>
#include <functional>
#include <wayland-client.h>

namespace focusline::wlr {

using Deadline = std::chrono::steady_clock::time_point;

class Display {
public:
    // Connects to the display $WAYLAND_DISPLAY names (a path, or a name in
    // $XDG_RUNTIME_DIR); unusable when it is unset or nothing answers the connection.
    explicit Display(Deadline deadline);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    wl_display* get() const { return display_; }
    bool usable() const { return display_ != nullptr; }

    // Sends what is queued and dispatches events until the compositor has answered a sync
    // request, or, after any read, `enough` says so (what came so far is all that is wanted,
    // however much more the compositor sends first); false when the deadline passes first or
    // the connection fails.
    bool roundtrip(const std::function<bool()>& enough = {});

private:
    bool flush();
    bool readOnce();

    Deadline deadline_;
    wl_display* display_ = nullptr;
};

} // namespace focusline::wlr
