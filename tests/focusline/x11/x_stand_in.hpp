#pragma once

// Stand-ins for X servers that take the connection and never answer it whole, each at a
// display number of its own: over a Unix socket or over TCP (port 6000 + n on the loopback
// address), on a thread of the test.

#include "socket_proxy.hpp"

#include <memory>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

namespace focusline_e2e {

enum class Transport { unixSocket, tcp };

enum class Behaviour {
    silent,      // takes the connection, reads what comes, never answers
    fullBacklog, // never takes the connection: its queue of waiting connections is full
    halfSetup,   // answers the setup with the head of a success that never comes whole
    slowRefusal, // answers the setup with the head of a refusal whose reason never comes
};

class StandIn {
public:
    StandIn(Transport transport, Behaviour behaviour);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // The display to name in DISPLAY.
    const std::string& display() const { return display_; }

private:
    void fillBacklog(Transport transport);
    std::string answerHead() const;
    void serve();

    Behaviour behaviour_;
    std::unique_ptr<testsupport::ReservedDisplay> reserved_;
    sockaddr_in tcpAddress_{};
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<int> fillers_;
    std::string display_;
    std::thread thread_;
};

} // namespace focusline_e2e
