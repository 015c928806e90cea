#pragma once
// NSURL: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"

@interface NSURL : NSObject
@property(nullable, readonly, copy) NSString *path;
@property(nullable, readonly, copy) NSString *lastPathComponent;
@property(nullable, readonly, copy) NSURL *URLByDeletingPathExtension;
@end
