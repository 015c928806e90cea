#pragma once
// NSURL: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"

@interface NSURL : NSObject
@property(readonly, copy) NSString *path;
@property(readonly, copy) NSString *lastPathComponent;
@property(readonly, copy) NSURL *URLByDeletingPathExtension;
@end
