/*
 * Declares the two-step read of an audio object's property. An object ID plus a selector, scope
 * and element name the value; one call reports its size in bytes, and the other copies it into a
 * buffer the caller provides.
 */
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
                                        const void* _Nullable inQualifierData, UInt32* outDataSize);
// ioDataSize goes in as the room in outData and comes back as the number of bytes written, so it
// must be set before the call.
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID,
                                    const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize,
                                    const void* _Nullable inQualifierData, UInt32* ioDataSize,
                                    void* outData);

CF_ASSUME_NONNULL_END
CF_EXTERN_C_END
