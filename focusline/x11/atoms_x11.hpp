#pragma once

// The atoms focusline compares against, interned in one round (the client lists' names and
// the rarer window types later, only when a run needs them). Only atoms that exist are
// interned: a property or a window type named by an atom nobody has interned cannot be on any
// window, so a missing one is XCB_NONE and matches nothing.

#include "properties_x11.hpp"

#include <array>
#include <cstddef>
#include <xcb/xcb.h>

namespace focusline::x11 {

enum Atom : std::size_t {
    netActiveWindow,
    netClientListStacking,
    netClientList,
    netCurrentDesktop,
    netWmDesktop,
    netWmState,
    netWmStateHidden,
    netWmStateAbove,
    netWmStateBelow,
    netWmStateFullscreen,
    netWmWindowType,
    netWmName,
    netWmPid,
    utf8String,
    compoundText,
    firstWindowType, // the _NET_WM_WINDOW_TYPE_* atoms follow, one per window kind
};

struct AtomTable {
    std::array<xcb_atom_t, firstWindowType> named{};
    XAtoms known; // the same atoms as the property readers take them, window types included

    xcb_atom_t operator[](Atom atom) const { return named[atom]; }
};

// Asks for every atom at once, then awaits the answers; but the names of the client lists
// (netClientListStacking and netClientList stay XCB_NONE), and of the window types all but
// those of the windows that can give the title (normal and dialog windows).
AtomTable internAtoms(xcb_connection_t* c);
// The names of the client lists, in a round of their own, once the windows behind the active
// one are needed.
void internClientLists(xcb_connection_t* c, AtomTable& table);
// The other window types, in a round of their own, once a window lists a type that the table
// cannot tell (kindTold).
void internOtherKinds(xcb_connection_t* c, AtomTable& table);

} // namespace focusline::x11
