// A framework constant newer than the programs' oldest macOS: kAudioObjectPropertyElementMain
// came with macOS 12, the programs run on 11. Used without a guard it fails to build; behind an
// availability check it is accepted.
#include <CoreAudio/CoreAudio.h>

AudioObjectPropertyElement unguarded() {
    return kAudioObjectPropertyElementMain;
}

AudioObjectPropertyElement guarded() {
    if (__builtin_available(macOS 12.0, *)) {
        return kAudioObjectPropertyElementMain;
    }
    return 0;
}
