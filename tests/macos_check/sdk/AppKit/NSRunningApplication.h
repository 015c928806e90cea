#pragma once
// NSRunningApplication: declared as the backends need it.
#include <Foundation/Foundation.h>
#include <sys/types.h>

API_AVAILABLE(macos(10.6)) @interface NSRunningApplication : NSObject
@property(nullable, readonly, copy) NSString *localizedName API_AVAILABLE(macos(10.6));
@property(nullable, readonly, copy) NSURL *bundleURL API_AVAILABLE(macos(10.6));
@property(nullable, readonly, copy) NSURL *executableURL API_AVAILABLE(macos(10.6));
@property(readonly) pid_t processIdentifier API_AVAILABLE(macos(10.6));
@end
