#include "lifecycle.hpp"

namespace handpulse {

double last = 0.0;

std::string tick(const Clock& monotonicSeconds, const Reading& read) {
    double now = monotonicSeconds();
    double elapsed = now - last;
    double span = elapsed + windowOverlap;
    // A second reading, so the time spent deciding and writing falls in the next window.
    last = monotonicSeconds();
    bool deviceSeen = tapReal;
    std::string line = reportLine(decide(read, span));
    // The next window reaches back into this one by the overlap: device movement there counts in
    // it as movement, so it must count there as device input too, or software input alone in the
    // next window would read as software-only beside it.
    tapReal = deviceSeen && since(read, hardware, moves) < windowOverlap;
    return line;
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
    last = platform.monotonicSeconds();
    platform.scheduleTimer(timerInterval, [&platform] {
        std::string line = tick(platform.monotonicSeconds, platform.read);
        if (!writeWhole(line, platform.writeSome, platform.awaitRoom)) {
            platform.exit(0);
        }
    });
    platform.runMainLoop();
    return 0;
}

} // namespace handpulse
