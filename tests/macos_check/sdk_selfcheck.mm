// Includes every umbrella header, so a broken declaration shows here even before a backend
// that uses it is checked.
#import <AppKit/AppKit.h>
#include <ApplicationServices/ApplicationServices.h>
#include <CoreAudio/CoreAudio.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

int selfcheck() {
    @autoreleasepool {
        return 0;
    }
}
