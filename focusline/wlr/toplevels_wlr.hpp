#pragma once

// The toplevels a wlroots compositor lists through its foreign-toplevel protocol
// (zwlr_foreign_toplevel_manager_v1), built up from the protocol's events, and the window list
// they make. The protocol names no process and gives no stacking order, so a toplevel's app_id
// stands for its application and the activated toplevel is the only one known to be in front.

#include "window_record.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::wlr {

// The most handles a list takes: far more toplevels than any real desktop has, so that a
// compositor listing toplevels without end costs a bounded amount of memory. Handles past it
// are not kept, and their events are passed over.
inline constexpr std::size_t toplevelLimit = 1024;

// Values of the protocol's `state` enum that matter here.
inline constexpr std::uint32_t minimizedState = 1;
inline constexpr std::uint32_t activatedState = 2;

// One toplevel as of its latest `done` event. Text is well-formed UTF-8, every ill-formed
// sequence a client set replaced.
struct Toplevel {
    std::optional<std::string> appId;
    std::optional<std::string> title;
    bool activated = false;
    bool minimized = false;
};

// Takes the events of the manager and its handles in the order they come. A handle's title,
// app_id and state take effect together at its `done` event; a handle that is closed is gone
// with whatever it had pending, and takes no more events.
class ToplevelList {
public:
    using Handle = std::size_t;

    // The manager's `toplevel` event: a new handle, counted from 0 (one that is not kept once
    // toplevelLimit handles have been).
    Handle created();
    void title(Handle handle, std::string_view text);
    void appId(Handle handle, std::string_view text);
    // The `state` array as it came: 32-bit values in the host's byte order. Bytes past the
    // last whole value are ignored.
    void state(Handle handle, std::string_view bytes);
    void done(Handle handle);
    void closed(Handle handle);

    // Whether every open handle has had its first `done`, so its initial details are known.
    bool settled() const;
    // Whether a handle past toplevelLimit has come: the list takes no more.
    bool full() const { return full_; }
    // The open toplevels that have had a `done`, in the order they were created.
    std::vector<Toplevel> toplevels() const;

private:
    struct Entry {
        Toplevel pending;
        std::optional<Toplevel> current;
        bool open = true;
    };
    Entry* openEntry(Handle handle);

    std::vector<Entry> entries_;
    std::size_t unsettled_ = 0; // open handles without a `done` yet
    bool full_ = false;         // a handle past the limit came
};

// The activated toplevel (the first, should several claim it); nothing when none is.
std::optional<std::size_t> activatedToplevel(const std::vector<Toplevel>& toplevels);

// For each toplevel, a number standing in for its process: toplevels share one exactly when
// they have the same app_id, and a toplevel without one shares it with no other. Positive.
std::vector<std::int32_t> standInProcesses(const std::vector<Toplevel>& toplevels);

// The window list: the toplevel at `front` first, then every other toplevel that is not
// minimized, in creation order; each on layer 0, owned by its stand-in process, with its title
// when it has one.
std::vector<WindowElement> windowListOf(const std::vector<Toplevel>& toplevels, std::size_t front);

} // namespace focusline::wlr
