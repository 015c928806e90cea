#pragma once

// Finds and loads focusline's Wayland module: the file at a fixed place relative to the
// running program (set when it is built), so the same layout serves the build folder and an
// installed tree. Nothing is searched for, and the environment has no say in what is loaded.

#include "module_wlr.hpp"

namespace focusline::wlr {

// The module's reader; nothing when WAYLAND_DISPLAY is unset or empty (so the library is not
// even loaded), or the module is missing, fails to load, or is from another build. The module
// stays loaded for the rest of the run.
focusline_wlr_read_fn loadModuleReader();

} // namespace focusline::wlr
