// Prints what a PulseAudio-protocol server answers voxwatch, for tests that hold it against
// what the server's own command-line client lists: "direct" asks over the native protocol
// (the sockets voxwatch would try), "library" through the client library. One line per
// recording stream ("stream CLIENT SOURCE corked|live", "-" for none), then one per monitor
// source ("monitor INDEX"), then the outcome.

#include "direct_pulse.hpp"
#include "library_pulse.hpp"
#include "route_pulse.hpp"
#include "settings_pulse.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace voxwatch;
using namespace voxwatch::pulse;

std::string index(const std::optional<std::uint32_t>& value) {
    return value ? std::to_string(*value) : "-";
}

void print(const std::vector<RecordingStream>& streams, const std::vector<std::uint32_t>& monitors,
           const char* outcome) {
    for (const RecordingStream& s : streams) {
        std::printf("stream %s %s %s\n", index(s.client).c_str(), index(s.source).c_str(),
                    s.corked ? "corked" : "live");
    }
    for (std::uint32_t m : monitors) {
        std::printf("monitor %u\n", m);
    }
    std::printf("%s\n", outcome);
}

const char* outcomeName(DirectAnswer::Outcome outcome) {
    switch (outcome) {
    case DirectAnswer::Outcome::answered:
        return "answered";
    case DirectAnswer::Outcome::noServer:
        return "no server";
    case DirectAnswer::Outcome::notKnown:
        return "not known";
    case DirectAnswer::Outcome::notHandled:
        return "not handled";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (argc == 2 && std::strcmp(argv[1], "library") == 0) {
        const PulseAnswer answer = askThroughLibrary(std::nullopt, deadline);
        print(answer.streams, answer.monitors,
              answer.answered  ? "answered"
              : answer.reached ? "not known"
                               : "no server");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "direct") == 0) {
        const Route found = route(clientSettings());
        if (found.way != Route::Way::sockets) {
            std::printf("%s\n", found.way == Route::Way::none ? "no server" : "library route");
            return 0;
        }
        const DirectAnswer answer = askDirectly(found.sockets, loadCookie(), deadline);
        print(answer.streams, answer.monitors, outcomeName(answer.outcome));
        return 0;
    }
    std::fputs("usage: pulse_answer direct|library\n", stderr);
    return 2;
}
