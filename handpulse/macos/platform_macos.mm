// The platform operations of macOS that need Objective-C or the C library: a monotonic clock,
// and a repeating timer on the main run loop, the loop that also carries the event tap's source
// (event_tap_macos.cpp), so the tap's callbacks and the timer's firings run one at a time on
// the main thread.

#include "platform.hpp"

#import <Foundation/Foundation.h>
#include <ctime>

namespace handpulse::platform {
namespace {

// Kept for the whole run; never invalidated.
NSTimer *timer = nil;

} // namespace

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
