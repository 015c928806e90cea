#pragma once

// The bytes between an X server and XCB, relayed so that XCB only ever sees whole packets. XCB,
// once the head of a reply or of a long event has come, waits without a limit for the rest of
// it, and asks for as much memory as the head claims: a server that stops in the middle of a
// packet would hold the program, one that claims gigabytes would have them allocated. So XCB's
// socket is one end of a pair; the relay reads the server's socket, hands on the packets once
// they are whole, and passes XCB's requests on to the server. A packet goes into the pair only
// when the pair can take it whole at once: XCB reads its descriptor in the relay's own thread,
// so a packet half in the pair would have XCB wait for a rest that only the relay could write.
// Nothing here waits: what cannot move now is kept, within limits, for the next turn of the
// main loop.

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <vector>

namespace handpulse::x11 {

class Relay {
public:
    Relay() = default;
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Relays between the server's socket and the end of XCB's pair that XCB does not hold; both
    // are the relay's from now on.
    void start(int server, int xcbPeer);
    void stop();
    bool running() const { return server_ >= 0; }

    // What to wait for on the server's socket: its answers, and room when requests wait.
    pollfd waitFor() const;

    // Moves what can move without waiting. False when the server is gone or sent a packet
    // longer than any answer (the connection is then of no use), or XCB's end is gone.
    bool pump();

private:
    bool fromXcb();
    bool toServer();
    bool fromServer();
    bool toXcb();

    int server_ = -1;
    int xcbPeer_ = -1;
    std::vector<std::uint8_t> requests_; // XCB's, not yet taken by the server
    std::vector<std::uint8_t> received_; // the server's, the last packet perhaps not whole yet
    std::size_t whole_ = 0;              // how many of received_ make whole packets
    std::size_t handed_ = 0;             // how many of those XCB's pair has taken
    std::size_t room_ = 0;               // what the pair holds at once, with room to spare
    std::size_t maxPacket_ = 0;          // the longest packet the pair can take whole
};

} // namespace handpulse::x11
