#pragma once

// Opening an X connection without waiting: the socket is connected, the connection request
// sent and the server's answer read by the main loop as the socket becomes ready, so a server
// that accepts and never answers (a frozen session, a silent listener) holds up nothing. XCB
// would wait for that answer without a limit, and it writes a refusal's reason to standard
// error itself. So the answer is read here, and only an accepting one is handed to XCB: XCB is
// started on one end of a socket pair that already holds a copy of the answer, and once it has
// read it, that end is given a relay (relay_x11.hpp) to the server's socket, so that XCB never
// sees a refusal, nor a packet that is not whole.
//
// The display is the one $DISPLAY names: a local one (":N", "unix:N") through its Unix socket
// (the abstract one first, then /tmp/.X11-unix/XN), or one over TCP at a numeric address or
// localhost (as ssh's X forwarding names it). A host named otherwise would need the name
// service, which can wait for seconds, and is not reached. The cookie is the
// MIT-MAGIC-COOKIE-1 that the authority file ($XAUTHORITY, else ~/.Xauthority) holds for the
// display, read when the socket is connected.

#include "relay_x11.hpp"

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>
#include <xcb/xcb.h>

namespace handpulse::x11 {

// A socket address to try.
struct Address {
    sockaddr_storage socket{};
    socklen_t length = 0;
};

class Opener {
public:
    Opener() = default;
    ~Opener();
    Opener(const Opener&) = delete;
    Opener& operator=(const Opener&) = delete;

    // Begins opening a connection to the display `display` names; false when it names none
    // that can be reached (nothing is then left open).
    bool start(const char* display);

    // The socket, and what to wait for on it; fd -1 when nothing is being opened.
    pollfd waitFor() const;

    enum class Progress { going, accepted, failed };
    // Goes on as far as it can without waiting. After `failed` nothing is left open.
    Progress advance();

    // Once accepted: an XCB connection whose set-up is the server's answer, and `relay` started
    // between it and the server's socket; null when XCB makes none. Nothing is left open here
    // either way.
    xcb_connection_t* adopt(Relay& relay);

    // The screen the display names.
    int screen() const { return screen_; }

    void abandon();

private:
    bool connectNext();
    bool connected();
    Progress send();
    Progress receive();

    enum class Stage { idle, connecting, sending, receiving };
    Stage stage_ = Stage::idle;
    int fd_ = -1;
    std::vector<Address> addresses_;
    std::size_t next_ = 0;
    int display_ = 0;
    int screen_ = 0;
    std::vector<std::uint8_t> request_;
    std::size_t sent_ = 0;
    std::vector<std::uint8_t> answer_;
    std::size_t received_ = 0;
};

} // namespace handpulse::x11
