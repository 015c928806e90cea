#pragma once
// AudioHardware: declared as the backends need it.
#include <CoreFoundation/CoreFoundation.h>

typedef UInt32 AudioObjectID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

typedef struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
} AudioObjectPropertyAddress;

CF_EXTERN_C_BEGIN
CF_ASSUME_NONNULL_BEGIN

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID,
                                        const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize,
                                        const void* _Nullable inQualifierData, UInt32* outDataSize)
    API_AVAILABLE(macos(10.4));
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize,
                                    const void* _Nullable inQualifierData, UInt32* ioDataSize,
                                    void* outData) API_AVAILABLE(macos(10.4));

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END

// The main (master) element of every property, 0; the name came with macOS 12 (before it,
// kAudioObjectPropertyElementMaster). The backend names the value itself, so it builds for 11.
enum : AudioObjectPropertyElement {
    kAudioObjectPropertyElementMain API_AVAILABLE(macos(12.0)) = 0,
};
