#pragma once
// NSWorkspace: declared as the backends need it.
#include <Foundation/Foundation.h>

@class NSRunningApplication;

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace *sharedWorkspace;
@property(nullable, readonly, strong)
    NSRunningApplication *frontmostApplication API_AVAILABLE(macos(10.7));
@end
