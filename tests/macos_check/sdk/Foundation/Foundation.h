#pragma once
// Foundation umbrella.
#include "NSObject.h"
#include "NSString.h"
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSURL.h"
#include "NSDate.h"
#include "NSTimer.h"
#include "NSRunLoop.h"
#include "NSProcessInfo.h"
