// The listen-only event tap on macOS: made on the login session, its run-loop source on the
// main run loop in the common modes, and each event and tap notice handed to the core's
// callback. The tap is kept for the life of the process: when the system disables it (a
// callback too slow, or the user's input), the callback asks for it and it is enabled again.

#include "platform.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

namespace handpulse::platform {
namespace {

// The core's callback, given to installTap before the tap exists.
TapCallback observer = nullptr;
// Our own reference to the tap; never given back.
CFMachPortRef tap = nullptr;

std::int64_t sourcePidOf(void* event) {
    return CGEventGetIntegerValueField(static_cast<CGEventRef>(event), kCGEventSourceUnixProcessID);
}

// The event goes on unchanged, and no reference to it is taken or given: the tap only listens.
CGEventRef onTapEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void*) {
    if (observer(static_cast<std::uint32_t>(type), event, sourcePidOf)) {
        CGEventTapEnable(tap, true);
    }
    return event;
}

} // namespace

bool installTap(std::uint64_t mask, TapCallback callback) {
    observer = callback;
    CFMachPortRef made = CGEventTapCreate(kCGSessionEventTap, kCGTailAppendEventTap,
                                          kCGEventTapOptionListenOnly, mask, onTapEvent, nullptr);
    if (made == nullptr) {
        return false;
    }
    // The main run loop comes unowned and is not released; it holds the source, and the source
    // holds the port.
    CFRunLoopRef mainLoop = CFRunLoopGetMain();
    CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(nullptr, made, 0);
    if (source == nullptr) {
        // A tap that can never deliver is no tap: the decision falls back to the idle times.
        CFRelease(made);
        return false;
    }
    CFRunLoopAddSource(mainLoop, source, kCFRunLoopCommonModes);
    CFRelease(source);
    tap = made;
    CGEventTapEnable(tap, true);
    return true;
}

} // namespace handpulse::platform
