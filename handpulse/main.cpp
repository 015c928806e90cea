// handpulse: once a second, which kinds of input happened and whether only software made them.

#include "lifecycle.hpp"
#include "platform.hpp"
#include "process_io_posix.hpp"

int main() {
    const handpulse::Platform platform{
        .lineBufferOutput = handpulse::prepareStdout,
        .ignoreBrokenPipe = handpulse::ignoreSigpipe,
        .processId = handpulse::ownProcessId,
        .installTap = handpulse::platform::installTap,
        .monotonicSeconds = handpulse::platform::monotonicSeconds,
        .scheduleTimer = handpulse::platform::scheduleTimer,
        .runMainLoop = handpulse::platform::runMainLoop,
        .read = handpulse::platform::secondsSinceLastEventType,
        .writeSome = handpulse::writeStdout,
        .awaitRoom = handpulse::awaitStdoutRoom,
        .exit = handpulse::exitProcess,
    };
    return handpulse::startUp(platform);
}
