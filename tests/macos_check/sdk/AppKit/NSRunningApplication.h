#pragma once
// NSRunningApplication: declared as the backends need it.
#include <Foundation/Foundation.h>
#include <sys/types.h>

@interface NSRunningApplication : NSObject
@property(nullable, readonly, copy) NSString *localizedName;
@property(nullable, readonly, copy) NSURL *bundleURL;
@property(nullable, readonly, copy) NSURL *executableURL;
@property(readonly) pid_t processIdentifier;
@end
