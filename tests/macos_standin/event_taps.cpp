// The stand-in's event system: taps as mach ports, their run-loop sources on the main run
// loop, events delivered to a tap's callback only when all of that is in place, and the idle
// readings of the event sources.

#include "world.hpp"

#include <cstdio>

namespace macos_standin {
namespace {

using namespace detail;

// Plays the system's side of event taps for the code under test, keeping its state in the shared
// world. A created tap starts disabled; it works once CGEventTapEnable has set its flag and
// CFMachPortCreateRunLoopSource's result has been added to the main run loop in the common modes,
// in either order. The test then calls deliver or disableTaps, which gather the working taps and
// run their callbacks synchronously. The C functions log their call before checking anything, so
// refused calls show up in the record too.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Whether the port's source sits on the main run loop in the common modes.
bool scheduled(const Object& port) {
    // The mode is compared by address, not by text, so a test-made string that spells the same
    // name does not count.
    for (const auto& [source, mode] : mainRunLoop().scheduled) {
        if (source->alive() && source->port == &port &&
            mode == &constant("kCFRunLoopCommonModes")) {
            return true;
        }
    }
    return false;
}

// The taps are collected before any callback runs because callBack adds an event to
// world().objects, which could invalidate a loop over that list.
std::vector<Object*> workingTaps() {
    std::vector<Object*> taps;
    for (const auto& object : world().objects) {
        if (object->kind == Kind::machPort && object->alive() && object->tap.enabled &&
            scheduled(*object)) {
            taps.push_back(object.get());
        }
    }
    return taps;
}

// Calls the tap's callback as the run loop would, with an event the system owns for the call.
void callBack(Object& port, CGEventType type, std::int64_t pid) {
    Object& event = make(Kind::event);
    event.eventType = type;
    event.sourcePid = pid;
    auto* pointer = static_cast<CGEventRef>(const_cast<void*>(pointerOf(event)));
    // The callback gets the address of this variable as a non-null proxy; its value carries
    // nothing.
    static int proxy = 0;
    CGEventRef returned = port.tap.callback(reinterpret_cast<CGEventTapProxy>(&proxy), type,
                                            pointer, port.tap.userInfo);
    if (returned != pointer) {
        fault("tap callback: returned " + nameOf(returned) + " in place of " + event.label);
    }
    // The count must be read before the release below. A callback that released the event leaves 0
    // here, and one that retained it leaves 2.
    if (event.count != 1) {
        fault("tap callback: left " + event.label + " with " + std::to_string(event.count) +
              " references, not the system's one");
    }
    release(event, "the event system");
}

} // namespace

void failTapCreation() {
    world().failTap = true;
}

void failRunLoopSource() {
    world().failSource = true;
}

CFMachPortRef tap() {
    Object* port = world().lastTap;
    return port == nullptr ? nullptr
                           : static_cast<CFMachPortRef>(const_cast<void*>(pointerOf(*port)));
}

bool tapEnabled() {
    return world().lastTap != nullptr && world().lastTap->tap.enabled;
}

// Type t is tested against bit t of the mask: with mask 0x400, type 10 is delivered and type 11 is
// not. The limit of 63 keeps the shift within the 64-bit mask.
int deliver(CGEventType type, std::int64_t pid) {
    int seen = 0;
    for (Object* port : workingTaps()) {
        if (type <= 63 && ((port->tap.mask >> type) & 1U) != 0) {
            callBack(*port, type, pid);
            ++seen;
        }
    }
    return seen;
}

int disableTaps(CGEventType notice) {
    int told = 0;
    for (Object* port : workingTaps()) {
        // Clearing the flag before the callback lets the callback switch its tap back on with
        // CGEventTapEnable and have that last. The tap's mask is not consulted for a notice.
        port->tap.enabled = false;
        callBack(*port, notice, 0);
        ++told;
    }
    return told;
}

void setIdle(CGEventSourceStateID state, CGEventType type, double seconds) {
    world().idle[{state, type}] = seconds;
}

} // namespace macos_standin

using namespace macos_standin::detail;

// This must be the very object that scheduled() compares against, so both come from constant().
const CFRunLoopMode kCFRunLoopCommonModes =
    static_cast<CFRunLoopMode>(pointerOf(constant("kCFRunLoopCommonModes")));

CFMachPortRef CGEventTapCreate(CGEventTapLocation tap, CGEventTapPlacement place,
                               CGEventTapOptions options, CGEventMask eventsOfInterest,
                               CGEventTapCallBack callback, void* userInfo) {
    record("CGEventTapCreate(" + std::to_string(tap) + ", " + std::to_string(place) + ", " +
           std::to_string(options) + ", " + macos_standin::hex(eventsOfInterest) + ", " +
           (callback == nullptr ? "NULL" : "callback") + ", " +
           (userInfo == nullptr ? "NULL" : "userInfo") + ")");
    if (world().failTap) {
        return nullptr;
    }
    Object& port = make(Kind::machPort);
    port.tap = {tap, place, options, eventsOfInterest, callback, userInfo, false};
    world().lastTap = &port;
    return static_cast<CFMachPortRef>(const_cast<void*>(pointerOf(port)));
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
    record("CGEventTapEnable(" + nameOf(tap) + ", " + (enable ? "true" : "false") + ")");
    if (Object* port = use(tap, Kind::machPort, "CGEventTapEnable")) {
        port->tap.enabled = enable;
    }
}

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
    record("CGEventGetIntegerValueField(" + nameOf(event) + ", " + std::to_string(field) + ")");
    Object* object = use(event, Kind::event, "CGEventGetIntegerValueField");
    // The source process id is the one field modelled; other fields read as 0 without a fault.
    if (object == nullptr || field != kCGEventSourceUnixProcessID) {
        return 0;
    }
    return object->sourcePid;
}

CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType) {
    record("CGEventSourceSecondsSinceLastEventType(" + std::to_string(stateID) + ", " +
           std::to_string(eventType) + ")");
    auto it = world().idle.find({stateID, eventType});
    return it == world().idle.end() ? 3600.0 : it->second;
}

CFRunLoopRef CFRunLoopGetMain(void) {
    record("CFRunLoopGetMain()");
    return static_cast<CFRunLoopRef>(const_cast<void*>(pointerOf(mainRunLoop())));
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port,
                                                 CFIndex order) {
    record("CFMachPortCreateRunLoopSource(" + nameOf(allocator) + ", " + nameOf(port) + ", " +
           std::to_string(order) + ")");
    Object* machPort = use(port, Kind::machPort, "CFMachPortCreateRunLoopSource");
    if (machPort == nullptr || world().failSource) {
        return nullptr;
    }
    Object& source = make(Kind::runLoopSource);
    // The retain and the held entry belong together: when the source dies, each held entry is
    // released once. The port therefore outlives the caller's own reference for as long as the
    // source lives.
    retain(*machPort);
    source.port = machPort;
    source.held.push_back(machPort);
    return static_cast<CFRunLoopSourceRef>(const_cast<void*>(pointerOf(source)));
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    record("CFRunLoopAddSource(" + nameOf(rl) + ", " + nameOf(source) + ", " + nameOf(mode) + ")");
    Object* loop = use(rl, Kind::runLoop, "CFRunLoopAddSource");
    Object* added = use(source, Kind::runLoopSource, "CFRunLoopAddSource");
    Object* modeName = use(mode, Kind::string, "CFRunLoopAddSource");
    // All three arguments are looked up before this test, so each bad one records its own fault.
    if (loop == nullptr || added == nullptr || modeName == nullptr) {
        return;
    }
    // The loop takes its own reference, so the caller still has to release the one it got when
    // creating the source.
    retain(*added);
    loop->scheduled.emplace_back(added, modeName);
    loop->held.push_back(added);
}
