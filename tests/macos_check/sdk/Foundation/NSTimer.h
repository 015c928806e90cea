#pragma once
// NSTimer: declared as the backends need it.
#include "NSDate.h"
#include "NSObject.h"
#include "NSString.h"

@interface NSTimer : NSObject
+ (NSTimer *)timerWithTimeInterval:(NSTimeInterval)interval
                           repeats:(BOOL)repeats
                             block:(void (^)(NSTimer *timer))block API_AVAILABLE(macos(10.12));
@end
