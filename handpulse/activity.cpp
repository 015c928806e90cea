#include "activity.hpp"

#include <limits>

namespace handpulse {

StateId combined = combinedSessionState;
StateId hardware = hidSystemState;
TypeList keys;
TypeList clicks;
TypeList moves;

bool tapWorks = false;
bool tapReal = false;
bool tapProgram = false;

TypeList keyTypes() {
    return {keyDown, flagsChanged, scrollWheel};
}
TypeList clickTypes() {
    return {leftMouseDown, rightMouseDown, otherMouseDown};
}
TypeList moveTypes() {
    return {mouseMoved, leftMouseDragged, rightMouseDragged, otherMouseDragged};
}

double since(const Reading& read, StateId state, const TypeList& types) {
    if (types.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    std::vector<double> readings;
    readings.reserve(types.size());
    for (EventType type : types) {
        readings.push_back(read(state, type));
    }
    double smallest = readings.front();
    for (double reading : readings) {
        if (reading < smallest) {
            smallest = reading;
        }
    }
    return smallest;
}

namespace {

// Whether the devices produced input in the window. Later terms are read only when the earlier
// ones fail; while the tap works its evidence stands in for the hardware movement reading.
bool realInput(const Reading& read, double span) {
    if (tapWorks ? tapReal : since(read, hardware, moves) < span) {
        return true;
    }
    return since(read, hardware, keys) < span || since(read, hardware, clicks) < span;
}

// Whether some category was active while its hardware reading stayed quiet. Takes readings of
// its own, even for a category realInput has just read: an event between the two readings is
// seen only by the later one.
bool syntheticInput(const Reading& read, double span, const Activity& seen) {
    if (seen.keysSeen && since(read, hardware, keys) >= span) {
        return true;
    }
    if (seen.clicksSeen && since(read, hardware, clicks) >= span) {
        return true;
    }
    return seen.movesSeen && since(read, hardware, moves) >= span && !tapReal;
}

} // namespace

Activity decide(const Reading& read, double span) {
    double kc = since(read, combined, keys);
    double cc = since(read, combined, clicks);
    double mc = since(read, combined, moves);

    Activity activity;
    activity.keysSeen = kc < span;
    activity.clicksSeen = cc < span;
    activity.movesSeen = mc < span;

    bool realSeen = realInput(read, span);
    bool syntheticSeen = syntheticInput(read, span, activity);
    activity.programOnly = (syntheticSeen || tapProgram) && !realSeen;

    tapReal = false;
    tapProgram = false;
    return activity;
}

std::string reportLine(const Activity& activity) {
    auto digit = [](bool flag) {
        return flag ? '1' : '0';
    };
    return {digit(activity.keysSeen),  ' ', digit(activity.clicksSeen),  ' ',
            digit(activity.movesSeen), ' ', digit(activity.programOnly), '\n'};
}

} // namespace handpulse
