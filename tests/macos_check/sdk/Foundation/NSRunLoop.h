/*
 * Lets a timer be added to the main run loop, which fires it only while running in a matching
 * mode.
 */
#pragma once
// NSRunLoop: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"
#include "NSTimer.h"

typedef NSString *NSRunLoopMode;

CF_EXTERN_C_BEGIN
extern NSRunLoopMode const NSRunLoopCommonModes;
CF_EXTERN_C_END

@interface NSRunLoop : NSObject
@property(class, readonly) NSRunLoop *mainRunLoop;
- (void)addTimer:(NSTimer *)timer forMode:(NSRunLoopMode)mode;
- (void)run;
@end
