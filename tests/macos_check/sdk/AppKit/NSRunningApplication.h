#pragma once
// NSRunningApplication: declared as the backends need it.
#include <Foundation/Foundation.h>
#include <sys/types.h>

@interface NSRunningApplication : NSObject
@property(readonly, copy) NSString *localizedName;
@property(readonly, copy) NSURL *bundleURL;
@property(readonly, copy) NSURL *executableURL;
@property(readonly) pid_t processIdentifier;
@end
