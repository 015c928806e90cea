#pragma once

// Reading what an X11 server hands over about windows, as plain values: a property is its
// type, its format, the item count the reply claims and the bytes that actually came with the
// reply. Any client can store any type, format and bytes under any property, so every reader
// takes a property only when it has the type and format it must have (anything else reads as
// absent) and never reads beyond the bytes that came, whatever the reply claims to hold.

#include "window_facts_x11.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline {

// Atoms every X server predefines.
inline constexpr std::uint32_t atomAtom = 4;
inline constexpr std::uint32_t cardinalAtom = 6;
inline constexpr std::uint32_t stringAtom = 31;
inline constexpr std::uint32_t windowAtom = 33;

struct XProperty {
    std::uint32_t type = 0;       // 0 (None) when the window has no such property
    std::uint8_t format = 0;      // bits per item as stored; only 8, 16 and 32 mean anything
    std::uint32_t length = 0;     // items the reply says the value holds
    std::string_view data;        // the bytes that followed the reply's header
    std::uint32_t bytesAfter = 0; // bytes of the value past those asked for
};

// The items of a format-32 property of type `type`; nothing for any other type or format.
std::optional<std::vector<std::uint32_t>> items32(const XProperty& property, std::uint32_t type);
// Its first item; nothing when it has none.
std::optional<std::uint32_t> item32(const XProperty& property, std::uint32_t type);
// The bytes of a format-8 property of any type.
std::optional<std::string_view> bytes8(const XProperty& property);

// The atoms the readers compare against, each 0 when the server has never heard of it (and
// then it matches nothing).
struct XAtoms {
    std::uint32_t utf8String = 0;
    std::uint32_t compoundText = 0;
    std::uint32_t stateHidden = 0;
    std::uint32_t stateAbove = 0;
    std::uint32_t stateBelow = 0;
    std::uint32_t stateFullscreen = 0;
    struct Kind {
        std::uint32_t atom = 0;
        WindowKind kind = WindowKind::normal;
    };
    std::vector<Kind> kinds; // the _NET_WM_WINDOW_TYPE_* atoms
    // Whether `kinds` holds every window type there is, or only some of them (those interned
    // so far): then a type atom not among them may still be one of the others.
    bool allKinds = true;
};

// The class part of WM_CLASS (a STRING of two NUL-ended parts, instance then class), as
// UTF-8 (the bytes read as UTF-8 or Latin-1, see fromUtf8OrLatin1); nothing when there is no
// class part.
std::optional<std::string> classOf(const XProperty& wmClass);

// What the window list needs of a window, as its properties hold it.
struct WindowProperties {
    bool viewable = false; // from the window's attributes: mapped, and all its ancestors
    XProperty state;       // _NET_WM_STATE
    XProperty desktop;     // _NET_WM_DESKTOP
    XProperty type;        // _NET_WM_WINDOW_TYPE
    XProperty netWmPid;    // _NET_WM_PID, read only when the server cannot tell the pid
};

// Whether `atoms` tell the kind a _NET_WM_WINDOW_TYPE property gives the window (the first
// type it lists that is known): when they hold every window type, when the property lists no
// type, or when the first type it lists is among them. Only then does factsOf read the kind
// right.
bool kindTold(const XProperty& type, const XAtoms& atoms);

// The facts of a window from its properties, all but its title. `pid` is the owner's process
// id as the server knows it; without it, _NET_WM_PID stands in.
XWindowFacts factsOf(const WindowProperties& window, std::optional<std::int64_t> pid,
                     const XAtoms& atoms);

// _NET_WM_NAME's bytes as stored, when it is a UTF8_STRING.
std::optional<std::string> netWmNameOf(const XProperty& netWmName, const XAtoms& atoms);

// COMPOUND_TEXT bytes to text, or nothing when they cannot be decoded. Whatever it returns is
// repaired to well-formed UTF-8.
using CompoundTextDecoder = std::function<std::optional<std::string>(std::string_view bytes)>;

// WM_NAME as well-formed UTF-8: STRING read as UTF-8 or Latin-1 (see fromUtf8OrLatin1),
// UTF8_STRING repaired, COMPOUND_TEXT through `decode`; nothing for any other type or format.
std::optional<std::string> wmNameOf(const XProperty& wmName, const XAtoms& atoms,
                                    const CompoundTextDecoder& decode);

// What the first part of a window's title properties tells, read before anything else about
// the window: whether it has no title at all (it then needs no describing), its title when
// all of it came, or that the title goes on and one property has to be read whole.
struct TitleGlance {
    enum class Kind {
        untitled, // no title property, or one that gives the empty text
        titled,   // `netWmName` or `wmName` holds the title, as titleOf reads it
        partial,  // the property `netWmName` tells (else WM_NAME) is to be read whole
    };
    Kind kind = Kind::untitled;
    bool fromNetWmName = false;
    bool wholeMayBeEmpty = false;         // partial COMPOUND_TEXT: it may decode to no text at all
    std::optional<std::string> netWmName; // as XWindowFacts holds them
    std::optional<std::string> wmName;
};

// The glance from the first part of _NET_WM_NAME and WM_NAME (their bytesAfter telling what
// did not come). _NET_WM_NAME, when it is a UTF8_STRING, decides alone, even when empty.
// COMPOUND_TEXT that came whole is decoded here; one that goes on is `partial`, as only the
// whole of it tells whether it decodes to any text.
TitleGlance glanceAtTitle(const XProperty& netWmName, const XProperty& wmName, const XAtoms& atoms,
                          const CompoundTextDecoder& decode);

// Process ids by client resource base, from the list of client id values in an X-Resource
// QueryClientIds reply: `count` values said to follow, in `ids`, the bytes that came. Only a
// local-client-pid value of exactly one 32-bit item is read; a value running past the bytes
// that came ends the list. A client's resource base is its id masked with `clientBits`.
using ClientPidMap = std::map<std::uint32_t, std::int64_t>;
ClientPidMap clientPidsOf(std::uint32_t count, std::string_view ids, std::uint32_t clientBits);

// The X-Resource mask that asks for a local client's process id.
inline constexpr std::uint32_t localClientPidMask = 2;

} // namespace focusline
