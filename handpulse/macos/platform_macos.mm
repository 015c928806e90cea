// The platform operations of macOS that need Objective-C: the current date, and a repeating
// timer on the main run loop, the loop that also carries the event tap's source
// (event_tap_macos.cpp), so the tap's callbacks and the timer's firings run one at a time on
// the main thread.

#include "platform.hpp"

#import <Foundation/Foundation.h>

namespace handpulse::platform {
namespace {

// Kept for the whole run; never invalidated.
NSTimer *timer = nil;

} // namespace

double currentDate() {
    @autoreleasepool {
        return [NSDate date].timeIntervalSinceReferenceDate;
    }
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
