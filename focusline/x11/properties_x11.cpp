/*
 * Turns raw property replies into optional values in two layers. items32, item32 and bytes8 check
 * type, format and size; the readers after them interpret only what those let through, so a
 * malformed property comes out like a missing one. For titles, glanceAtTitle tries netWmNameOf
 * first and wmNameOf after it; for window types, kindTold tells a caller whether the kind from
 * factsOf can be relied on. Nothing is kept between calls, and of the results only the view from
 * bytes8 depends on the reply staying alive.
 */
#include "properties_x11.hpp"

#include "text.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace focusline {
namespace {

// The server writes in the client's own byte order.
std::uint32_t wordAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t word = 0;
    // Copied, as a char buffer promises no alignment for a 32-bit read. Nothing is checked here:
    // callers make sure that offset + 4 lies within the bytes.
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

bool contains(const std::vector<std::uint32_t>& items, std::uint32_t atom) {
    // Zero stands for an atom the server lacks; without this test, a client storing 0 in its list
    // would match it.
    return atom != 0 && std::find(items.begin(), items.end(), atom) != items.end();
}

std::optional<WindowKind> kindOf(const XProperty& type, const XAtoms& atoms) {
    auto types = items32(type, atomAtom);
    if (!types) {
        return std::nullopt;
    }
    // The first type listed that is known wins, as window managers read the list.
    for (auto listed : *types) {
        // An unknown type is skipped and the search goes on: with only 300 known, the list 500,
        // 300 gives the kind of 300.
        for (const auto& known : atoms.kinds) {
            if (known.atom != 0 && listed == known.atom) {
                return known.kind;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint32_t>> items32(const XProperty& property, std::uint32_t type) {
    if (property.type == 0 || property.type != type || property.format != 32) {
        return std::nullopt;
    }
    // The smaller of claim and bytes: 10 claimed items with 12 bytes behind them give 3.
    auto count = std::min<std::size_t>(property.length, property.data.size() / 4);
    std::vector<std::uint32_t> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        items[i] = wordAt(property.data, 4 * i);
    }
    return items;
}

std::optional<std::uint32_t> item32(const XProperty& property, std::uint32_t type) {
    auto items = items32(property, type);
    if (!items || items->empty()) {
        return std::nullopt;
    }
    return items->front();
}

std::optional<std::string_view> bytes8(const XProperty& property) {
    if (property.type == 0 || property.format != 8) {
        return std::nullopt;
    }
    // propertyOf passes the data in whole 4-byte units, so a 5-byte title arrives as 8 bytes and
    // the item count cuts off the 3 of padding.
    return property.data.substr(0, std::min<std::size_t>(property.length, property.data.size()));
}

std::optional<std::string> classOf(const XProperty& wmClass) {
    auto bytes = bytes8(wmClass);
    if (!bytes || wmClass.type != stringAtom) {
        return std::nullopt;
    }
    auto end = bytes->find('\0');
    // An instance with its NUL and nothing after it has no class part. A class lacking its own
    // final NUL is still taken, up to the end of the bytes.
    if (end == std::string_view::npos || end + 1 == bytes->size()) {
        return std::nullopt;
    }
    auto rest = bytes->substr(end + 1);
    return fromUtf8OrLatin1(rest.substr(0, rest.find('\0')));
}

bool kindTold(const XProperty& type, const XAtoms& atoms) {
    if (atoms.allKinds) {
        return true;
    }
    auto types = items32(type, atomAtom);
    if (!types || types->empty()) {
        return true;
    }
    // Only the first counts: if it is unknown, kindOf would skip it and might settle on a later
    // type, although the first could be a kind not interned yet.
    auto first = types->front();
    return std::any_of(atoms.kinds.begin(), atoms.kinds.end(), [first](const XAtoms::Kind& known) {
        return known.atom != 0 && known.atom == first;
    });
}

XWindowFacts factsOf(const WindowProperties& window, std::optional<std::int64_t> pid,
                     const XAtoms& atoms) {
    XWindowFacts facts;
    facts.viewable = window.viewable;
    if (auto states = items32(window.state, atomAtom)) {
        facts.hidden = contains(*states, atoms.stateHidden);
        facts.keptAbove = contains(*states, atoms.stateAbove);
        facts.keptBelow = contains(*states, atoms.stateBelow);
        facts.fullscreen = contains(*states, atoms.stateFullscreen);
    }
    facts.desktop = item32(window.desktop, cardinalAtom);
    facts.kind = kindOf(window.type, atoms);
    facts.pid = pid;
    if (!facts.pid) {
        facts.pid = item32(window.netWmPid, cardinalAtom);
    }
    return facts;
}

std::optional<std::string> netWmNameOf(const XProperty& netWmName, const XAtoms& atoms) {
    if (atoms.utf8String == 0 || netWmName.type != atoms.utf8String) {
        return std::nullopt;
    }
    auto bytes = bytes8(netWmName);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(*bytes);
}

std::optional<std::string> wmNameOf(const XProperty& wmName, const XAtoms& atoms,
                                    const CompoundTextDecoder& decode) {
    auto bytes = bytes8(wmName);
    if (!bytes) {
        return std::nullopt;
    }
    if (wmName.type == stringAtom) {
        return fromUtf8OrLatin1(*bytes);
    }
    if (atoms.utf8String != 0 && wmName.type == atoms.utf8String) {
        return fromUtf8(*bytes);
    }
    if (atoms.compoundText != 0 && wmName.type == atoms.compoundText) {
        if (auto decoded = decode(*bytes)) {
            return fromUtf8(*decoded);
        }
    }
    return std::nullopt;
}

TitleGlance glanceAtTitle(const XProperty& netWmName, const XProperty& wmName, const XAtoms& atoms,
                          const CompoundTextDecoder& decode) {
    using Kind = TitleGlance::Kind;
    TitleGlance glance;
    if (auto net = netWmNameOf(netWmName, atoms)) {
        glance.fromNetWmName = true;
        // Tested before emptiness, as a cut value may end inside a character or have brought no
        // bytes at all, and must not pass for the title.
        if (netWmName.bytesAfter != 0) {
            glance.kind = Kind::partial;
        } else if (!net->empty()) {
            glance.kind = Kind::titled;
            glance.netWmName = std::move(net);
        }
        return glance;
    }
    auto bytes = bytes8(wmName);
    // Types wmNameOf cannot read are turned away before the partial case, or a long property of a
    // foreign type would be reported as worth reading whole.
    bool text = wmName.type == stringAtom ||
                (atoms.utf8String != 0 && wmName.type == atoms.utf8String) ||
                (atoms.compoundText != 0 && wmName.type == atoms.compoundText);
    if (!bytes || !text) {
        return glance;
    }
    if (wmName.bytesAfter != 0) {
        glance.kind = Kind::partial;
        glance.wholeMayBeEmpty = wmName.type != stringAtom && wmName.type != atoms.utf8String;
        return glance;
    }
    auto name = wmNameOf(wmName, atoms, decode);
    if (name && !name->empty()) {
        glance.kind = Kind::titled;
        glance.wmName = std::move(name);
    }
    return glance;
}

ClientPidMap clientPidsOf(std::uint32_t count, std::string_view ids, std::uint32_t clientBits) {
    // Each value: the client, the mask saying what the value is, the value's length in bytes,
    // then the value as 32-bit items.
    constexpr std::size_t header = 12;
    ClientPidMap pids;
    std::size_t offset = 0;
    // The size check below runs before offset moves past a value, so offset stays at or below
    // ids.size() and this subtraction cannot wrap around.
    for (std::uint32_t i = 0; i < count && ids.size() - offset >= header; ++i) {
        auto client = wordAt(ids, offset);
        auto mask = wordAt(ids, offset + 4);
        auto size = std::size_t{wordAt(ids, offset + 8)} / 4 * 4;
        offset += header;
        if (size > ids.size() - offset) {
            break;
        }
        if ((mask & localClientPidMask) != 0 && size == 4) {
            // With clientBits 0xffe00000, client 0x400001 is filed under 0x400000; a later pid for
            // the same client replaces the earlier one.
            pids[client & clientBits] = wordAt(ids, offset);
        }
        offset += size;
    }
    return pids;
}

} // namespace focusline
