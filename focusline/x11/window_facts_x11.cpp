#include "window_facts_x11.hpp"

#include "focus.hpp"
#include "text.hpp"

namespace focusline {
namespace {

// macOS window levels, which is what the layer numbers of the window list are.
constexpr std::int64_t normalLevel = 0;
constexpr std::int64_t floatingLevel = 3;
constexpr std::int64_t belowNormalLevel = -1;
constexpr std::int64_t dockLevel = 20;
constexpr std::int64_t statusLevel = 25;
constexpr std::int64_t popUpMenuLevel = 101;
constexpr std::int64_t helpLevel = 200;
constexpr std::int64_t draggingLevel = 500;
constexpr std::int64_t desktopLevel = -2147483623;

std::int64_t levelOfKind(WindowKind kind) {
    switch (kind) {
    case WindowKind::normal:
    case WindowKind::dialog:
        return normalLevel;
    case WindowKind::desktop:
        return desktopLevel;
    case WindowKind::dock:
        return dockLevel;
    case WindowKind::toolbar:
    case WindowKind::menu:
    case WindowKind::utility:
    case WindowKind::splash:
        return floatingLevel;
    case WindowKind::dropdownMenu:
    case WindowKind::popupMenu:
    case WindowKind::combo:
        return popUpMenuLevel;
    case WindowKind::tooltip:
        return helpLevel;
    case WindowKind::notification:
        return statusLevel;
    case WindowKind::dragAndDrop:
        return draggingLevel;
    }
    return normalLevel;
}

} // namespace

bool ownedByServer(std::uint32_t id, std::uint32_t clientBits) {
    return (id & clientBits) == 0;
}

XWindowFacts ownerOnly(std::optional<std::int64_t> pid) {
    XWindowFacts facts;
    facts.detailed = false;
    facts.pid = pid;
    return facts;
}

bool mayHoldTitle(std::optional<std::int64_t> ownerPid, std::int32_t applicationPid) {
    if (applicationPid == unknownProcess) {
        return false;
    }
    return !ownerPid || ownedBy(Value(*ownerPid), applicationPid);
}

std::int64_t layerOf(const XWindowFacts& window) {
    std::int64_t level = levelOfKind(window.kind.value_or(WindowKind::normal));
    if (level != normalLevel || window.fullscreen) {
        return level;
    }
    if (window.keptAbove) {
        return floatingLevel;
    }
    if (window.keptBelow) {
        return belowNormalLevel;
    }
    return normalLevel;
}

bool onScreen(const XWindowFacts& window, std::optional<std::uint32_t> currentDesktop) {
    if (!window.viewable || window.hidden || window.kind == WindowKind::desktop) {
        return false;
    }
    if (!window.desktop || !currentDesktop || *window.desktop == allDesktops) {
        return true;
    }
    return *window.desktop == *currentDesktop;
}

std::optional<std::string> titleOf(const XWindowFacts& window) {
    if (window.netWmName) {
        return fromUtf8(*window.netWmName);
    }
    return window.wmName;
}

std::optional<WindowRecord> recordOf(const XWindowFacts& window,
                                     std::optional<std::uint32_t> currentDesktop) {
    if (window.detailed && !onScreen(window, currentDesktop)) {
        return std::nullopt;
    }
    WindowRecord record;
    if (window.pid) {
        record.emplace(ownerPidKey, *window.pid);
    }
    if (!window.detailed) {
        return record;
    }
    record.emplace(layerKey, layerOf(window));
    if (auto title = titleOf(window)) {
        record.emplace(windowNameKey, std::move(*title));
    }
    return record;
}

bool titleMatters(const XWindowFacts& window, std::optional<std::uint32_t> currentDesktop,
                  std::int32_t applicationPid) {
    auto record = recordOf(window, currentDesktop);
    if (!record || !window.detailed) {
        return false;
    }
    record->insert_or_assign(std::string(windowNameKey), Value(std::string("any title")));
    return qualifies(applicationPid, *record);
}

std::vector<WindowElement> windowListOf(const std::vector<XWindowFacts>& frontToBack,
                                        std::optional<std::uint32_t> currentDesktop) {
    std::vector<WindowElement> list;
    list.reserve(frontToBack.size());
    for (const auto& window : frontToBack) {
        if (auto record = recordOf(window, currentDesktop)) {
            list.emplace_back(std::move(*record));
        }
    }
    return list;
}

std::optional<std::string> applicationPath(std::optional<std::int32_t> owner,
                                           std::optional<std::int32_t> named,
                                           const ExecutableReader& executableOf) {
    if (owner) {
        if (auto path = executableOf(*owner)) {
            return path;
        }
    }
    if (named && named != owner) {
        return executableOf(*named);
    }
    return std::nullopt;
}

} // namespace focusline
