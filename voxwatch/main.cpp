// voxwatch: prints "1" when audio input is being captured at this moment, else "0".

#include "audio_platform.hpp"
#include "capturing.hpp"
#include "os_version.hpp"

#include <cstdio>

namespace voxwatch {
namespace {

AudioObjectID system; // the object whose process or device list is walked
bool on;              // whether an input in use was found

int run() {
    system = systemObject;
    on = false;
    platform::armDeadline(outputLine(false), answerBy, endBy);
    const bool processObjects = hasProcessObjects(platform::runningVersion());
    platform::SystemReads reads;
    on = capturing(processObjects, system, reads);
    platform::beginOwnLine();
    writeLine(on);
    // Out before the libraries' exit handlers run, which the deadline may still cut short.
    std::fflush(stdout);
    platform::ownLineDone();
    return 0;
}

} // namespace
} // namespace voxwatch

int main() {
    return voxwatch::run();
}
