// Any list of event types builds the mask, and any events (any type, the two tap-disabled
// notices and types far above 63 among them, from any process) go through the classification.
// The mask has exactly the bits of the listed types up to 63; an event's source is read only for
// a type whose bit is set; device input sets tapReal, another process tapProgram, our own
// events nothing; no flag is ever cleared; only the two notices ask for the tap to be enabled
// again; and the platform's event is handed through as it is.

#include "observer.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

using handpulse::EventType;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

EventType anyType(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return data.ConsumeIntegralInRange<EventType>(0, 70);
    case 1:
        return data.ConsumeBool() ? handpulse::tapDisabledByTimeout
                                  : handpulse::tapDisabledByUserInput;
    default:
        return data.ConsumeIntegral<EventType>();
    }
}

struct Event {
    std::int64_t pid = 0;
    int reads = 0;
};

std::int64_t readPid(void* event) {
    auto* seen = static_cast<Event*>(event);
    ++seen->reads;
    return seen->pid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    using namespace handpulse;

    TypeList types(data.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (EventType& type : types) {
        type = anyType(data);
    }
    EventMask built = buildMask(types);
    for (EventType bit = 0; bit < 64; ++bit) {
        bool listed = std::find(types.begin(), types.end(), bit) != types.end();
        require(((built >> bit) & 1U) == (listed ? 1U : 0U));
    }

    mask = data.ConsumeBool() ? built : buildMask(mouseTypeList());
    me = data.ConsumeBool() ? data.ConsumeIntegral<std::int64_t>()
                            : data.ConsumeIntegralInRange<std::int64_t>(-1, 2);
    tapReal = data.ConsumeBool();
    tapProgram = data.ConsumeBool();
    while (data.remaining_bytes() > 0) {
        EventType type = anyType(data);
        Event event{data.ConsumeBool() ? data.ConsumeIntegralInRange<std::int64_t>(-1, 2)
                                       : data.ConsumeIntegral<std::int64_t>()};
        bool real = tapReal;
        bool program = tapProgram;
        bool member = type <= 63 && ((mask >> type) & 1U) != 0;

        bool enableAgain = observe(type, &event, readPid);

        require(enableAgain == (type == tapDisabledByTimeout || type == tapDisabledByUserInput));
        require(event.reads == (member ? 1 : 0));
        require(tapReal == (real || (member && event.pid == 0)));
        require(tapProgram == (program || (member && event.pid != 0 && event.pid != me)));
    }
    return 0;
}
