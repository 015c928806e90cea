// Arbitrary X properties, as any client can store them and a server hands them over (any type,
// any format, any item count, whether or not it agrees with the bytes that came, any count of
// bytes left behind), go through every reader of the X11 backend, and so do an arbitrary
// X-Resource client id reply, an arbitrary QueryTree reply and arbitrary stacking lists. Every
// property's bytes sit in a heap block of exactly their size, so AddressSanitizer stops any
// read past them. What comes out must agree with what came in, every text must be well-formed
// UTF-8, and the line made from a window list of such windows must parse as JSON.

#include "focus.hpp"
#include "json_line.hpp"
#include "properties_x11.hpp"
#include "screen_order_x11.hpp"
#include "text.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace focusline;

constexpr std::uint32_t utf8Atom = 300;
constexpr std::uint32_t compoundAtom = 301;
constexpr std::uint32_t hiddenAtom = 302;
constexpr std::uint32_t aboveAtom = 303;
constexpr std::uint32_t belowAtom = 304;
constexpr std::uint32_t dockAtom = 305;
constexpr std::uint32_t dialogAtom = 306;
constexpr std::uint32_t desktopKindAtom = 307;
constexpr std::uint32_t fullscreenAtom = 308;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The JSON library refuses to write ill-formed UTF-8.
bool wellFormed(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

XAtoms knownAtoms() {
    XAtoms atoms;
    atoms.utf8String = utf8Atom;
    atoms.compoundText = compoundAtom;
    atoms.stateHidden = hiddenAtom;
    atoms.stateAbove = aboveAtom;
    atoms.stateBelow = belowAtom;
    atoms.stateFullscreen = fullscreenAtom;
    // One window type the server has never heard of: atom 0 must match nothing.
    atoms.kinds = {{dockAtom, WindowKind::dock},
                   {dialogAtom, WindowKind::dialog},
                   {desktopKindAtom, WindowKind::desktop},
                   {0, WindowKind::tooltip}};
    return atoms;
}

// Heap blocks of exactly the size of the bytes they hold, kept for one input.
class Blocks {
public:
    std::string_view hold(const std::string& bytes) {
        auto& block = blocks_.emplace_back(std::make_unique<char[]>(bytes.size()));
        if (!bytes.empty()) {
            std::memcpy(block.get(), bytes.data(), bytes.size());
        }
        return {block.get(), bytes.size()};
    }

private:
    std::list<std::unique_ptr<char[]>> blocks_;
};

std::uint32_t anyAtom(FuzzedDataProvider& data) {
    static constexpr std::array<std::uint32_t, 14> atoms{
        0,         atomAtom,     cardinalAtom,    stringAtom,    windowAtom,
        utf8Atom,  compoundAtom, dockAtom,        dialogAtom,    hiddenAtom,
        aboveAtom, belowAtom,    desktopKindAtom, fullscreenAtom};
    if (data.ConsumeBool()) {
        return data.PickValueInArray(atoms);
    }
    return data.ConsumeIntegral<std::uint32_t>();
}

XProperty anyProperty(FuzzedDataProvider& data, Blocks& blocks) {
    XProperty property;
    property.type = anyAtom(data);
    static constexpr std::array<std::uint8_t, 4> formats{8, 16, 32, 0};
    property.format =
        data.ConsumeBool() ? data.PickValueInArray(formats) : data.ConsumeIntegral<std::uint8_t>();
    auto bytes = data.ConsumeRandomLengthString(256);
    // The claimed count: what the bytes hold, fewer, or anything at all.
    auto fits = property.format >= 8 ? bytes.size() * 8 / property.format : bytes.size();
    switch (data.ConsumeIntegralInRange(0, 2)) {
    case 0:
        property.length = static_cast<std::uint32_t>(fits);
        break;
    case 1:
        property.length = data.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        break;
    default:
        property.length = data.ConsumeIntegral<std::uint32_t>();
    }
    property.data = blocks.hold(bytes);
    // Mostly a property that came whole.
    if (data.ConsumeIntegralInRange(0, 3) == 0) {
        property.bytesAfter = data.ConsumeIntegral<std::uint32_t>();
    }
    return property;
}

bool within(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void checkReaders(const XProperty& property) {
    for (auto type : {atomAtom, cardinalAtom, windowAtom, property.type}) {
        auto items = items32(property, type);
        if (!items) {
            continue;
        }
        require(property.type == type && type != 0 && property.format == 32);
        require(items->size() <= property.length && items->size() <= property.data.size() / 4);
        for (std::size_t i = 0; i < items->size(); ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, property.data.data() + 4 * i, 4);
            require((*items)[i] == word);
        }
        auto first = item32(property, type);
        require(first ? !items->empty() && *first == items->front() : items->empty());
    }
    if (auto bytes = bytes8(property)) {
        require(property.type != 0 && property.format == 8);
        require(bytes->size() <= property.length && within(*bytes, property.data));
        require(bytes->data() == property.data.data() || bytes->empty());
    }
    if (auto className = classOf(property)) {
        require(property.type == stringAtom && wellFormed(*className));
    }
    // STRING bytes: UTF-8 only when they are well-formed UTF-8 beyond ASCII.
    auto text = fromUtf8OrLatin1(property.data);
    require(wellFormed(text));
    require(text == property.data ? isWellFormedUtf8(property.data)
                                  : text == fromLatin1(property.data));
}

// The glance at a window's title agrees with what the whole of its title properties give.
void checkGlance(const XProperty& netWmName, const XProperty& wmName, const XAtoms& atoms,
                 const std::optional<std::string>& decoded) {
    int asked = 0;
    auto decode = [&](std::string_view bytes) {
        require(wmName.type == compoundAtom && within(bytes, wmName.data));
        ++asked;
        return decoded;
    };
    auto glance = glanceAtTitle(netWmName, wmName, atoms, decode);
    require(asked <= 1);
    XWindowFacts seen;
    seen.netWmName = glance.netWmName;
    seen.wmName = glance.wmName;
    auto title = titleOf(seen);
    using Kind = TitleGlance::Kind;
    require((glance.kind == Kind::titled) == (title && !title->empty()));
    if (title) {
        require(wellFormed(*title));
    }
    if (glance.kind == Kind::partial) {
        require(glance.fromNetWmName ? netWmName.bytesAfter != 0 : wmName.bytesAfter != 0);
        require(asked == 0);
    }
    // Properties that came whole: the glance sees the title the whole properties give.
    XWindowFacts whole;
    whole.netWmName = netWmNameOf(netWmName, atoms);
    whole.wmName = wmNameOf(wmName, atoms, [&](std::string_view) { return decoded; });
    auto wholeTitle = titleOf(whole);
    bool came = netWmName.bytesAfter == 0 && wmName.bytesAfter == 0;
    if (came) {
        require(glance.kind != Kind::partial);
        require(glance.kind == Kind::titled ? wholeTitle == title
                                            : !wholeTitle || wholeTitle->empty());
    }
}

std::vector<std::uint32_t> anyWindows(FuzzedDataProvider& data) {
    std::vector<std::uint32_t> windows(data.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& window : windows) {
        window = data.ConsumeIntegralInRange<std::uint32_t>(0, 12);
    }
    return windows;
}

// A QueryTree reply's children, and the screen's order made from any lists, frames and root
// children: every window listed (and the active one) exactly once, the active one first.
void checkScreenOrder(FuzzedDataProvider& data, Blocks& blocks) {
    auto count = data.ConsumeIntegral<std::uint16_t>();
    auto bytes = blocks.hold(data.ConsumeRandomLengthString(64));
    auto children = treeChildrenOf(count, bytes);
    require(children.size() <= count && children.size() <= bytes.size() / 4);
    for (std::size_t i = 0; i < children.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 4 * i, 4);
        require(children[i] == word);
    }

    std::optional<std::vector<std::uint32_t>> stacking;
    std::optional<std::vector<std::uint32_t>> clients;
    if (data.ConsumeBool()) {
        stacking = anyWindows(data);
    }
    if (data.ConsumeBool()) {
        clients = anyWindows(data);
    }
    auto listed = listedFrontToBack(stacking, clients);
    std::set<std::uint32_t> expected(listed.begin(), listed.end());
    require(expected.size() == listed.size());
    for (const auto* list : {&stacking, &clients}) {
        if (*list) {
            for (auto window : **list) {
                require(expected.contains(window));
            }
        }
    }
    std::unordered_map<std::uint32_t, std::uint32_t> topLevelOf;
    for (auto window : listed) {
        if (data.ConsumeBool()) {
            topLevelOf[window] = data.ConsumeIntegralInRange<std::uint32_t>(0, 12);
        }
    }
    auto root = anyWindows(data);
    std::optional<std::uint32_t> active;
    if (data.ConsumeBool()) {
        active = data.ConsumeIntegralInRange<std::uint32_t>(0, 12);
        expected.insert(*active);
    }
    auto order = screenFrontToBack(listed, topLevelOf, stackPositions(root), active);
    require(order.size() == expected.size());
    require(std::set<std::uint32_t>(order.begin(), order.end()) == expected);
    require(!active || order.front() == *active);
}

std::optional<std::string> decodedAs(FuzzedDataProvider& data) {
    if (data.ConsumeBool()) {
        return std::nullopt;
    }
    return data.ConsumeRandomLengthString(64);
}

XWindowFacts anyWindow(FuzzedDataProvider& data, Blocks& blocks, const XAtoms& atoms) {
    WindowProperties window;
    window.viewable = data.ConsumeBool();
    for (auto* property : {&window.state, &window.desktop, &window.type, &window.netWmPid}) {
        *property = anyProperty(data, blocks);
        checkReaders(*property);
    }
    std::optional<std::int64_t> pid;
    if (data.ConsumeBool()) {
        pid = data.ConsumeIntegral<std::uint32_t>();
    }
    auto facts = factsOf(window, pid, atoms);
    require(facts.viewable == window.viewable);
    auto netWmPid = item32(window.netWmPid, cardinalAtom);
    require(pid ? facts.pid == pid : facts.pid == netWmPid);
    require(facts.desktop == item32(window.desktop, cardinalAtom));
    auto netWmName = anyProperty(data, blocks);
    checkReaders(netWmName);
    facts.netWmName = netWmNameOf(netWmName, atoms);
    if (facts.netWmName) {
        require(netWmName.type == utf8Atom && *facts.netWmName == bytes8(netWmName).value());
    }
    if (facts.hidden || facts.keptAbove || facts.keptBelow || facts.fullscreen) {
        require(items32(window.state, atomAtom).has_value());
    }
    if (facts.kind) {
        require(items32(window.type, atomAtom).has_value() && facts.kind != WindowKind::tooltip);
    }
    // Told with only some of the types known, the kind is the one all of them tell.
    auto some = atoms;
    some.allKinds = false;
    some.kinds.resize(std::min(some.kinds.size(), data.ConsumeIntegralInRange<std::size_t>(0, 3)));
    if (kindTold(window.type, some)) {
        require(factsOf(window, pid, some).kind == facts.kind);
    }

    auto wmName = anyProperty(data, blocks);
    checkReaders(wmName);
    auto decoded = decodedAs(data);
    checkGlance(netWmName, wmName, atoms, decoded);
    bool decoderAsked = false;
    facts.wmName = wmNameOf(wmName, atoms, [&](std::string_view bytes) {
        require(!decoderAsked && wmName.type == compoundAtom && within(bytes, wmName.data));
        decoderAsked = true;
        return decoded;
    });
    if (facts.wmName) {
        require(wellFormed(*facts.wmName));
    }
    if (auto title = titleOf(facts)) {
        require(wellFormed(*title));
    }
    return facts;
}

void checkClientIds(FuzzedDataProvider& data, Blocks& blocks) {
    auto count = data.ConsumeIntegral<std::uint32_t>();
    auto clientBits = data.ConsumeIntegral<std::uint32_t>();
    auto ids = blocks.hold(data.ConsumeRandomLengthString(512));
    auto pids = clientPidsOf(count, ids, clientBits);
    // Every pid came from a value of its own: twelve bytes of header and one item.
    require(pids.size() <= count && pids.size() <= ids.size() / 16);
    for (const auto& [base, pid] : pids) {
        require((base & ~clientBits) == 0 && pid >= 0 && pid <= 0xFFFFFFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    Blocks blocks;
    const auto atoms = knownAtoms();

    auto wmClass = anyProperty(data, blocks);
    checkReaders(wmClass);
    auto className = classOf(wmClass);

    std::vector<XWindowFacts> frontToBack;
    auto windows = data.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < windows; ++i) {
        frontToBack.push_back(anyWindow(data, blocks, atoms));
    }
    checkClientIds(data, blocks);
    checkScreenOrder(data, blocks);

    // The line made from such a desktop is JSON whose title is one of the windows' titles.
    auto pid = data.ConsumeIntegral<std::int32_t>();
    auto records = recordsOf(windowListOf(frontToBack, data.ConsumeIntegral<std::uint32_t>()));
    auto title = pickTitle(pid, records);
    auto line = jsonLine(className.value_or(""), "", title);
    auto parsed = nlohmann::ordered_json::parse(line);
    require(parsed.size() == 3);
    bool fromAWindow = title.empty();
    for (const auto& window : frontToBack) {
        fromAWindow = fromAWindow || titleOf(window) == title;
    }
    require(fromAWindow);
    return 0;
}
