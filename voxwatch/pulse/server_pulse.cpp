/*
 * Reads the settings, picks a route and asks along it, handing back one form of answer for both
 * ways. The deadline is fixed before anything else, so that a direct attempt passed on to the
 * library shares one budget with it.
 */
#include "server_pulse.hpp"

#include "direct_pulse.hpp"
#include "library_pulse.hpp"
#include "route_pulse.hpp"
#include "settings_pulse.hpp"

namespace voxwatch::pulse {
namespace {

using Clock = std::chrono::steady_clock;

PulseAnswer fromDirect(DirectAnswer direct) {
    PulseAnswer answer;
    // A `notHandled` outcome would count as reached here, but askPulse() passes that one to the
    // library before converting.
    answer.reached = direct.outcome != DirectAnswer::Outcome::noServer;
    answer.answered = direct.outcome == DirectAnswer::Outcome::answered;
    answer.streams = std::move(direct.streams);
    answer.monitors = std::move(direct.monitors);
    return answer;
}

} // namespace

PulseAnswer askPulse(std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    const Route found = route(clientSettings());
    switch (found.way) {
    case Route::Way::none:
        return {};
    case Route::Way::library:
        return askThroughLibrary(found.server, deadline);
    case Route::Way::sockets:
        break;
    }
    DirectAnswer direct = askDirectly(found.sockets, loadCookie(), deadline);
    if (direct.outcome == DirectAnswer::Outcome::notHandled) {
        // The library finds the same server again, in what is left of the time.
        return askThroughLibrary(std::nullopt, deadline);
    }
    return fromDirect(std::move(direct));
}

} // namespace voxwatch::pulse
