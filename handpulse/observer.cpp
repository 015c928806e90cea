#include "observer.hpp"

namespace handpulse {

std::int64_t me = 0;
TypeList mouseTypes;
EventMask mask = 0;
TapCallback onMouse = nullptr;

TypeList mouseTypeList() {
    return {mouseMoved,    leftMouseDragged, rightMouseDragged, otherMouseDragged,
            leftMouseDown, rightMouseDown,   otherMouseDown,    scrollWheel};
}

EventMask buildMask(const TypeList& types) {
    EventMask bits = 0;
    for (EventType type : types) {
        if (type <= 63) {
            bits |= EventMask{1} << type;
        }
    }
    return bits;
}

bool observed(EventType type) {
    return type <= 63 && ((mask >> type) & 1U) != 0;
}

bool tapDisabled(EventType type) {
    return type == tapDisabledByTimeout || type == tapDisabledByUserInput;
}

bool observe(EventType type, void* event, SourcePid sourcePid) {
    if (!observed(type)) {
        return tapDisabled(type);
    }
    std::int64_t pid = sourcePid(event);
    if (pid == 0) {
        tapReal = true;
    } else if (pid != me) {
        tapProgram = true;
    }
    return false;
}

void setUpTap(const std::function<bool(EventMask, TapCallback)>& makeTap) {
    mouseTypes = mouseTypeList();
    mask = buildMask(mouseTypes);
    onMouse = observe;
    if (makeTap(mask, onMouse)) {
        tapWorks = true;
    }
}

} // namespace handpulse
