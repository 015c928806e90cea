/*
 * Exposes a string's text as UTF-16 units or as UTF-8.
 */
#pragma once
#include "NSObject.h"

@interface NSString : NSObject
@property(readonly) NSUInteger length;
- (unichar)characterAtIndex:(NSUInteger)index;
- (void)getCharacters:(unichar *)buffer range:(NSRange)range;
@property(readonly) const char *UTF8String;
@end
