// The stand-in's window server: CGWindowListCopyWindowInfo hands out the list a test gave, and
// the window dictionary keys are framework constants.

#include "world.hpp"

using namespace macos_standin::detail;

const CFStringRef kCGWindowOwnerPID =
    static_cast<CFStringRef>(pointerOf(constant("kCGWindowOwnerPID")));
const CFStringRef kCGWindowLayer = static_cast<CFStringRef>(pointerOf(constant("kCGWindowLayer")));
const CFStringRef kCGWindowName = static_cast<CFStringRef>(pointerOf(constant("kCGWindowName")));

namespace macos_standin {

void giveWindowList(Ref list) {
    world().windowLists.push_back(std::move(list));
}

} // namespace macos_standin

CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
    record("CGWindowListCopyWindowInfo(" + std::to_string(option) + ", " +
           std::to_string(relativeToWindow) + ")");
    auto& lists = world().windowLists;
    if (lists.empty()) {
        return nullptr;
    }
    // The caller gets the script's reference: what the Copy in the name promises.
    const void* list = lists.front().release();
    lists.pop_front();
    return static_cast<CFArrayRef>(list);
}
