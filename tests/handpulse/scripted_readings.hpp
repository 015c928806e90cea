#pragma once

// A reading function driven by a script: each (state, type) answers from its own queue of
// values (the last value repeats) or positive infinity when it has none, and every reading
// taken is recorded in order.

#include "activity.hpp"

#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace handpulse::testing {

using Call = std::pair<StateId, EventType>;

class ScriptedReadings {
public:
    // Every type of `types` answers `values`, one per reading, the last one repeating.
    void script(StateId state, const TypeList& types, std::vector<double> values) {
        for (EventType type : types) {
            queues_[{state, type}] = values;
        }
    }
    void script(StateId state, const TypeList& types, double value) {
        script(state, types, std::vector<double>{value});
    }

    Reading reading() {
        return [this](StateId state, EventType type) {
            return next(state, type);
        };
    }

    const std::vector<Call>& calls() const { return calls_; }

private:
    double next(StateId state, EventType type) {
        calls_.emplace_back(state, type);
        auto queue = queues_.find({state, type});
        if (queue == queues_.end() || queue->second.empty()) {
            return std::numeric_limits<double>::infinity();
        }
        double value = queue->second.front();
        if (queue->second.size() > 1) {
            queue->second.erase(queue->second.begin());
        }
        return value;
    }

    std::map<Call, std::vector<double>> queues_;
    std::vector<Call> calls_;
};

// The readings that `since` calls over whole lists make, written as "Ck Hm ...": C or H for the
// combined or hardware state, k, c or m for keys, clicks or moves.
inline std::vector<Call> expandCalls(const std::string& script) {
    std::vector<Call> calls;
    for (std::size_t i = 0; i + 1 < script.size(); i += 3) {
        StateId state = script[i] == 'C' ? combinedSessionState : hidSystemState;
        TypeList types = script[i + 1] == 'k'   ? keyTypes()
                         : script[i + 1] == 'c' ? clickTypes()
                                                : moveTypes();
        for (EventType type : types) {
            calls.emplace_back(state, type);
        }
    }
    return calls;
}

// The file-scope state as start-up leaves it, with the given tap flags.
inline void resetState(bool works = false, bool real = false, bool program = false) {
    combined = combinedSessionState;
    hardware = hidSystemState;
    keys = keyTypes();
    clicks = clickTypes();
    moves = moveTypes();
    tapWorks = works;
    tapReal = real;
    tapProgram = program;
}

} // namespace handpulse::testing
