// Any readings, drawn from the input as each one is taken (NaN, infinities and readings equal
// to the window included), any tap flags and any window length. The decision must take whole
// category readings, three to nine of them, the combined ones first; leave the tap flags
// cleared; and whenever every reading of a type in a state gave the same value, its flags must
// equal the closed form:
//   realSeen      = (tapWorks ? tapReal : h(moves)) || h(keys) || h(clicks)
//   syntheticSeen = (a(keys) && q(keys)) || (a(clicks) && q(clicks))
//                   || (a(moves) && q(moves) && !tapReal)
//   programOnly   = (syntheticSeen || tapProgram) && !realSeen
// with a(x) the combined reading of x within the window (< span), h(x) the hardware reading
// within it, and q(x) the hardware reading quiet (>= span). For numbers q(x) is !h(x); a NaN is
// neither within nor quiet, so q keeps the check exact for NaN readings as well.

#include "activity.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using handpulse::EventType;
using handpulse::StateId;
using handpulse::TypeList;

using Key = std::pair<StateId, EventType>;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A reading: any bit pattern, or one of the values the comparisons turn on.
double reading(FuzzedDataProvider& data, double span) {
    switch (data.ConsumeIntegralInRange(0, 9)) {
    case 0:
        return std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>());
    case 1:
        return span;
    case 2:
        return std::nextafter(span, -std::numeric_limits<double>::infinity());
    case 3:
        return std::nextafter(span, std::numeric_limits<double>::infinity());
    case 4:
        return std::numeric_limits<double>::quiet_NaN();
    case 5:
        return std::numeric_limits<double>::infinity();
    case 6:
        return -std::numeric_limits<double>::infinity();
    case 7:
        return data.ConsumeBool() ? 0.0 : -0.0;
    default:
        return data.ConsumeFloatingPointInRange(0.0, 3.0);
    }
}

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

struct Category {
    StateId state;
    const TypeList* types;
};

// Splits the readings taken into whole category readings, each a list read in order; nothing
// when they do not split so.
std::vector<Category> categoriesRead(const std::vector<Key>& calls) {
    const TypeList* lists[] = {&handpulse::keys, &handpulse::clicks, &handpulse::moves};
    std::vector<Category> read;
    std::size_t at = 0;
    while (at < calls.size()) {
        const TypeList* list = nullptr;
        for (const TypeList* candidate : lists) {
            if (candidate->front() == calls[at].second) {
                list = candidate;
            }
        }
        if (list == nullptr || calls.size() - at < list->size()) {
            return {};
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (calls[at + i] != Key{calls[at].first, (*list)[i]}) {
                return {};
            }
        }
        read.push_back({calls[at].first, list});
        at += list->size();
    }
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    using namespace handpulse;
    combined = combinedSessionState;
    hardware = hidSystemState;
    keys = keyTypes();
    clicks = clickTypes();
    moves = moveTypes();
    const bool works = data.ConsumeBool();
    const bool real = data.ConsumeBool();
    const bool program = data.ConsumeBool();
    tapWorks = works;
    tapReal = real;
    tapProgram = program;
    const double span = data.ConsumeBool()
                            ? std::bit_cast<double>(data.ConsumeIntegral<std::uint64_t>())
                            : data.ConsumeFloatingPointInRange(-0.5, 3.0);

    // One value per type and state; each reading gives it, or a value of its own.
    std::map<Key, double> table;
    for (StateId state : {combined, hardware}) {
        for (const TypeList* list : {&keys, &clicks, &moves}) {
            for (EventType type : *list) {
                table[{state, type}] = reading(data, span);
            }
        }
    }
    std::vector<Key> calls;
    std::vector<double> values;
    bool agree = true;
    Reading live = [&](StateId state, EventType type) {
        auto known = table.find({state, type});
        require(known != table.end());
        double value = known->second;
        if (data.ConsumeBool()) {
            double fresh = reading(data, span);
            agree = agree && same(fresh, value);
            value = fresh;
        }
        calls.emplace_back(state, type);
        values.push_back(value);
        return value;
    };

    Activity activity = decide(live, span);

    require(!tapReal && !tapProgram && tapWorks == works);
    std::vector<Category> read = categoriesRead(calls);
    require(read.size() >= 3 && read.size() <= 9);
    require(read[0].state == combined && read[0].types == &keys);
    require(read[1].state == combined && read[1].types == &clicks);
    require(read[2].state == combined && read[2].types == &moves);
    for (std::size_t i = 3; i < read.size(); ++i) {
        require(read[i].state == hardware);
    }
    // The category flags come from the first three readings, whatever came later.
    std::size_t at = 0;
    auto firstRead = [&](const TypeList& types) {
        std::size_t from = at;
        at += types.size();
        Reading replay = [&, from](StateId, EventType type) {
            for (std::size_t i = from; i < from + types.size(); ++i) {
                if (calls[i].second == type) {
                    return values[i];
                }
            }
            std::abort();
        };
        return since(replay, combined, types) < span;
    };
    require(activity.keysSeen == firstRead(keys));
    require(activity.clicksSeen == firstRead(clicks));
    require(activity.movesSeen == firstRead(moves));
    if (works && real) {
        require(!activity.programOnly);
    }
    if (!agree) {
        return 0;
    }

    Reading fixed = [&](StateId state, EventType type) {
        return table.at({state, type});
    };
    auto a = [&](const TypeList& x) {
        return since(fixed, combined, x) < span;
    };
    auto h = [&](const TypeList& x) {
        return since(fixed, hardware, x) < span;
    };
    auto q = [&](const TypeList& x) {
        return since(fixed, hardware, x) >= span;
    };
    bool realSeen = (works ? real : h(moves)) || h(keys) || h(clicks);
    bool syntheticSeen =
        (a(keys) && q(keys)) || (a(clicks) && q(clicks)) || (a(moves) && q(moves) && !real);
    bool programOnly = (syntheticSeen || program) && !realSeen;
    require(activity == Activity{a(keys), a(clicks), a(moves), programOnly});
    return 0;
}
