#pragma once

// Whether the X server that the client library would read its server and cookie from answers
// at all: the library's X connection (XCB's) waits for the server's first reply with no limit.

#include <chrono>
#include <string_view>

namespace voxwatch::pulse {

// Whether the X server of `display` answers the first request of a connection (with anything:
// a refusal is an answer) before `deadline`. True as well for a display named in a form not
// looked at here, which is left to the library.
bool displayAnswers(std::string_view display, std::chrono::steady_clock::time_point deadline);

} // namespace voxwatch::pulse
