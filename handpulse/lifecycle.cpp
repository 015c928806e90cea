#include "lifecycle.hpp"

namespace handpulse {

double last = 0.0;

std::string tick(const Clock& currentDate, const Reading& read) {
    double now = currentDate();
    double elapsed = now - last;
    double span = elapsed + windowOverlap;
    // A second reading, so the time spent deciding and writing falls in the next window.
    last = currentDate();
    return reportLine(decide(read, span));
}

int startUp(const Platform& platform) {
    combined = combinedSessionState;
    hardware = hidSystemState;
    keys = keyTypes();
    clicks = clickTypes();
    moves = moveTypes();
    platform.lineBufferOutput();
    platform.ignoreBrokenPipe();
    tapReal = false;
    tapProgram = false;
    me = platform.processId();
    tapWorks = false;
    setUpTap(platform.installTap);
    last = platform.currentDate();
    platform.scheduleTimer(timerInterval, [&platform] {
        if (!platform.writeLine(tick(platform.currentDate, platform.read))) {
            platform.exit(0);
        }
    });
    platform.runMainLoop();
    return 0;
}

} // namespace handpulse
