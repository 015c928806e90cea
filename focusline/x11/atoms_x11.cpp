/*
 * Turns fixed tables of atom names into the numbers this X server uses for them. The three entry
 * points share one AtomTable and one helper, intern, which sends a batch of requests before it
 * waits for any reply. internAtoms builds the table and has to come first; internClientLists and
 * internOtherKinds later fill in what it left out, each at the cost of one more round.
 */
#include "atoms_x11.hpp"

#include "connection_x11.hpp"

#include <optional>
#include <string_view>

namespace focusline::x11 {
namespace {

struct KindName {
    WindowKind kind;
    const char* name;
};

// The order matters: internAtoms takes the first titledKinds entries and internOtherKinds the
// rest, so the normal and dialog kinds have to stay in front.
constexpr std::array windowTypes{
    KindName{WindowKind::normal, "_NET_WM_WINDOW_TYPE_NORMAL"},
    KindName{WindowKind::dialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
    KindName{WindowKind::desktop, "_NET_WM_WINDOW_TYPE_DESKTOP"},
    KindName{WindowKind::dock, "_NET_WM_WINDOW_TYPE_DOCK"},
    KindName{WindowKind::toolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
    KindName{WindowKind::menu, "_NET_WM_WINDOW_TYPE_MENU"},
    KindName{WindowKind::utility, "_NET_WM_WINDOW_TYPE_UTILITY"},
    KindName{WindowKind::splash, "_NET_WM_WINDOW_TYPE_SPLASH"},
    KindName{WindowKind::dropdownMenu, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
    KindName{WindowKind::popupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
    KindName{WindowKind::tooltip, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
    KindName{WindowKind::notification, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
    KindName{WindowKind::combo, "_NET_WM_WINDOW_TYPE_COMBO"},
    KindName{WindowKind::dragAndDrop, "_NET_WM_WINDOW_TYPE_DND"},
};

// In the order of the Atom enumeration.
constexpr std::array<const char*, firstWindowType> atomNames{
    "_NET_ACTIVE_WINDOW",   "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",     "_NET_CURRENT_DESKTOP",
    "_NET_WM_DESKTOP",      "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",  "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_WINDOW_TYPE",  "_NET_WM_NAME",
    "_NET_WM_PID",          "UTF8_STRING",
    "COMPOUND_TEXT",
};

// The window types that are interned with the other atoms, those of the windows that can
// give the title (the first ones of windowTypes); the others only once a window lists a type
// that could be one of them.
constexpr std::size_t titledKinds = 2;
// 15 named atoms and 2 window types make 17: slots 0 to 14 follow the Atom enumeration, 15 is the
// normal type and 16 the dialog type.
constexpr std::size_t atomCount = firstWindowType + titledKinds;

// The atoms of `names`, each XCB_NONE where it does not exist; an empty name is not asked.
template <std::size_t count>
std::array<xcb_atom_t, count> intern(xcb_connection_t* c,
                                     const std::array<std::string_view, count>& names) {
    // A slot without a cookie marks a name that was skipped, so the second loop does not wait for
    // a reply that was never requested.
    std::array<std::optional<xcb_intern_atom_cookie_t>, count> cookies{};
    for (std::size_t i = 0; i < count; ++i) {
        if (!names[i].empty()) {
            // The 1 is only_if_exists: the server answers XCB_NONE for an unknown name instead of
            // creating the atom.
            cookies[i] =
                xcb_intern_atom(c, 1, static_cast<std::uint16_t>(names[i].size()), names[i].data());
        }
    }
    // Zeroed, and XCB_NONE is 0, so skipped names need no further handling.
    std::array<xcb_atom_t, count> atoms{};
    for (std::size_t i = 0; i < count; ++i) {
        if (cookies[i]) {
            auto reply = await<xcb_intern_atom_reply_t>(c, *cookies[i], xcb_intern_atom_reply);
            // A missing reply, as on a failed connection, ends up the same as an atom that does
            // not exist.
            atoms[i] = reply ? reply->atom : XCB_NONE;
        }
    }
    return atoms;
}

} // namespace

AtomTable internAtoms(xcb_connection_t* c) {
    // The client lists' names are left to internClientLists.
    std::array<std::string_view, atomCount> names{};
    for (std::size_t i = 0; i < atomCount; ++i) {
        if (i != netClientListStacking && i != netClientList) {
            // Past the named atoms the index moves on into windowTypes: i = 16 gives
            // windowTypes[1], the dialog type.
            names[i] = i < firstWindowType ? atomNames[i] : windowTypes[i - firstWindowType].name;
        }
    }
    auto atoms = intern(c, names);
    AtomTable table;
    // Only the named part is copied; the two window types after it go into known.kinds below,
    // paired with their kinds.
    for (std::size_t i = 0; i < firstWindowType; ++i) {
        table.named[i] = atoms[i];
    }
    table.known.utf8String = atoms[utf8String];
    table.known.compoundText = atoms[compoundText];
    table.known.stateHidden = atoms[netWmStateHidden];
    table.known.stateAbove = atoms[netWmStateAbove];
    table.known.stateBelow = atoms[netWmStateBelow];
    table.known.stateFullscreen = atoms[netWmStateFullscreen];
    for (std::size_t i = 0; i < titledKinds; ++i) {
        table.known.kinds.push_back({atoms[firstWindowType + i], windowTypes[i].kind});
    }
    // Tells internOtherKinds that its round is still to be made.
    table.known.allKinds = false;
    return table;
}

void internClientLists(xcb_connection_t* c, AtomTable& table) {
    // The results come back in the order of the names given here, which the two assignments below
    // rely on.
    auto atoms = intern<2>(c, {atomNames[netClientListStacking], atomNames[netClientList]});
    table.named[netClientListStacking] = atoms[0];
    table.named[netClientList] = atoms[1];
}

void internOtherKinds(xcb_connection_t* c, AtomTable& table) {
    // A repeated call must stop here, or it would append the same kinds again and cost another
    // round.
    if (table.known.allKinds) {
        return;
    }
    // 14 window types less the 2 already interned leave 12.
    constexpr std::size_t others = windowTypes.size() - titledKinds;
    std::array<std::string_view, others> names{};
    for (std::size_t i = 0; i < others; ++i) {
        names[i] = windowTypes[titledKinds + i].name;
    }
    auto atoms = intern(c, names);
    for (std::size_t i = 0; i < others; ++i) {
        table.known.kinds.push_back({atoms[i], windowTypes[titledKinds + i].kind});
    }
    // Set even when some of the atoms came back as XCB_NONE, so a table asks for these names only
    // once.
    table.known.allKinds = true;
}

} // namespace focusline::x11
