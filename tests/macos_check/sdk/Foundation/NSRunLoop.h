#pragma once
// NSRunLoop: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"
#include "NSTimer.h"

typedef NSString *NSRunLoopMode;

CF_EXTERN_C_BEGIN
extern NSRunLoopMode const NSRunLoopCommonModes API_AVAILABLE(macos(10.5));
CF_EXTERN_C_END

@interface NSRunLoop : NSObject
@property(class, readonly) NSRunLoop *mainRunLoop API_AVAILABLE(macos(10.5));
- (void)addTimer:(NSTimer *)timer forMode:(NSRunLoopMode)mode API_AVAILABLE(macos(10.0));
- (void)run;
@end
