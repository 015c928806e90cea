#pragma once

// What passes between focusline and its Wayland module, the shared object that alone links
// libwayland-client: loading that library costs a run a tenth of its time, so it is loaded
// only when a Wayland display is named and sway's IPC did not answer. Plain C types only: the
// program and the module each carry their own copy of the C++ runtime.

#include <cstddef>

extern "C" {

// Where the module hands the protocol's events, in the order they come. Handles are counted
// from 0 by `created`.
struct focusline_wlr_sink {
    void* context;
    std::size_t (*created)(void* context);
    void (*title)(void* context, std::size_t handle, const char* text);
    void (*app_id)(void* context, std::size_t handle, const char* text);
    // The `state` array as it came: 32-bit values in the host's byte order.
    void (*state)(void* context, std::size_t handle, const void* bytes, std::size_t size);
    void (*done)(void* context, std::size_t handle);
    void (*closed)(void* context, std::size_t handle);
    // Whether every handle so far has had its initial details: non-zero ends the reading.
    int (*settled)(void* context);
    // Whether the sink takes no more toplevels: non-zero ends the reading at once, whatever
    // the compositor still sends.
    int (*full)(void* context);
};

// Reads the toplevels of the compositor $WAYLAND_DISPLAY names, within `answer_ms`
// milliseconds. 0: no compositor answered, or it does not offer the protocol; 1: it offers it,
// and what it told in time went to the sink.
using focusline_wlr_read_fn = int (*)(const focusline_wlr_sink* sink, unsigned answer_ms);
}

namespace focusline::wlr {

// The name the module exports its reader under; the number changes with this interface, so
// a module left from another build is not called.
inline constexpr const char* moduleEntry = "focusline_wlr_read_2";

} // namespace focusline::wlr
