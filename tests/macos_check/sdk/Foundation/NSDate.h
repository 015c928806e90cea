#pragma once
// NSDate: declared as the backends need it.
#include "NSObject.h"
#include "NSString.h"

@interface NSDate : NSObject
+ (instancetype)date;
@property(readonly) NSTimeInterval timeIntervalSinceReferenceDate;
@end
