#pragma once

// COMPOUND_TEXT decoded by Xlib, the one decoder of it there is. Few clients still set such a
// title, so Xlib is loaded only when one has to be decoded, with a display connection of its
// own (its decoder asks the server for the atoms naming the encodings), and every way Xlib has
// of ending the process or printing is shut off.

#include <optional>
#include <string>
#include <string_view>

namespace focusline::x11 {

class CompoundTextDecoder {
public:
    CompoundTextDecoder() = default;
    CompoundTextDecoder(const CompoundTextDecoder&) = delete;
    CompoundTextDecoder& operator=(const CompoundTextDecoder&) = delete;

    // The bytes as UTF-8; nothing when Xlib cannot be loaded, cannot reach the server or
    // cannot decode them. `compoundText` is the COMPOUND_TEXT atom of the server.
    std::optional<std::string> decode(std::string_view bytes, std::uint32_t compoundText);

private:
    struct Xlib;
    Xlib* xlib_ = nullptr; // loaded on first use, kept to the end of the process
    bool failed_ = false;  // loading or connecting failed once: never tried again
};

} // namespace focusline::x11
