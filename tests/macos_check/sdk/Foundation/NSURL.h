#pragma once
// NSURL: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"

@interface NSURL : NSObject
@property(nullable, readonly, copy) NSString *path API_AVAILABLE(macos(10.0));
@property(nullable, readonly, copy) NSString *lastPathComponent API_AVAILABLE(macos(10.6));
@property(nullable, readonly, copy) NSURL *URLByDeletingPathExtension API_AVAILABLE(macos(10.6));
@end
