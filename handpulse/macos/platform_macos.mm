// The platform operations answered by macOS: the event sources' idle times, a listen-only event
// tap on the main run loop, a monotonic clock, and a repeating timer on the same run loop, so
// the tap's callbacks and the timer's firings run one at a time on the main thread.

#include "platform.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>
#include <ctime>

namespace handpulse::platform {
namespace {

// The core's callback, given to installTap.
TapCallback observer = nullptr;

std::int64_t sourcePidOf(void *event) {
    return CGEventGetIntegerValueField(static_cast<CGEventRef>(event), kCGEventSourceUnixProcessID);
}

// Also receives the tap-disabled notices, which the core ignores like any type it does not
// observe. The event goes on unchanged: the tap only listens.
CGEventRef onTapEvent(CGEventTapProxy, CGEventType type, CGEventRef event, void *) {
    if (observer != nullptr) {
        observer(static_cast<std::uint32_t>(type), event, sourcePidOf);
    }
    return event;
}

// Kept for the whole run; never invalidated.
NSTimer *timer = nil;

} // namespace

double secondsSinceLastEventType(std::int32_t state, std::uint32_t type) {
    return CGEventSourceSecondsSinceLastEventType(static_cast<CGEventSourceStateID>(state),
                                                  static_cast<CGEventType>(type));
}

bool installTap(std::uint64_t mask, TapCallback callback) {
    observer = callback;
    CFMachPortRef tap = CGEventTapCreate(kCGSessionEventTap, kCGTailAppendEventTap,
                                         kCGEventTapOptionListenOnly, mask, onTapEvent, nullptr);
    if (tap == nullptr) {
        return false;
    }
    // The run loop holds the source and the source holds the port, so both live on after our
    // own references go. The main run loop comes unowned and is not released.
    CFRunLoopRef mainLoop = CFRunLoopGetMain();
    CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(nullptr, tap, 0);
    if (source == nullptr) {
        // A tap that can never deliver is no tap: the decision falls back to the idle times.
        CFRelease(tap);
        return false;
    }
    CFRunLoopAddSource(mainLoop, source, kCFRunLoopCommonModes);
    CFRelease(source);
    CGEventTapEnable(tap, true);
    CFRelease(tap);
    return true;
}

// CLOCK_MONOTONIC on macOS goes on counting while the machine sleeps (CLOCK_UPTIME_RAW stops), so
// the first tick after a wake covers the whole gap; setting the date does not move it.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void scheduleTimer(double interval, std::function<void()> handler) {
    @autoreleasepool {
        timer = [NSTimer timerWithTimeInterval:interval
                                       repeats:YES
                                         block:^(NSTimer *) {
                                             @autoreleasepool {
                                                 handler();
                                             }
                                         }];
        [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
    }
}

void runMainLoop() {
    @autoreleasepool {
        [[NSRunLoop mainRunLoop] run];
    }
}

} // namespace handpulse::platform
