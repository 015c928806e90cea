#include "display_pulse.hpp"

#include "route_pulse.hpp"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace voxwatch::pulse {
namespace {

using Clock = std::chrono::steady_clock;

// A connection's first request: the byte order ('l', least significant byte first), protocol
// 11.0 and no authorization (the server answers that too, if only to refuse).
constexpr std::array<std::uint8_t, 12> setupRequest{'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

enum class Probe { notThere, answered, silent };

// Connects without waiting past the deadline, sends the first request and waits for the first
// byte of the answer. Like XCB, a connection that is refused is no display there, and the
// next address is tried; one that is taken is the display.
Probe probe(int family, const sockaddr* address, socklen_t size, Clock::time_point deadline) {
    const Descriptor socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) {
        return Probe::notThere;
    }
    if (::connect(socket.get(), address, size) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return Probe::notThere;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (!await(socket.get(), POLLOUT, deadline)) {
            return Probe::silent;
        }
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return Probe::notThere;
        }
    }
    if (::send(socket.get(), setupRequest.data(), setupRequest.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(setupRequest.size())) {
        return Probe::silent;
    }
    while (await(socket.get(), POLLIN, deadline)) {
        std::uint8_t first = 0;
        const ssize_t got = ::recv(socket.get(), &first, 1, 0);
        if (got == 1) {
            return Probe::answered;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            break; // hung up without a word: XCB's connection would fail at once as well
        }
    }
    return Probe::silent;
}

bool localAnswers(unsigned number, Clock::time_point deadline) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    // As XCB does on Linux: the abstract socket of that name first, then the file.
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                 path.size() + (abstract ? 0 : 1));
        const Probe found =
            probe(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), size, deadline);
        if (found != Probe::notThere) {
            return found == Probe::answered;
        }
    }
    return false;
}

bool tcpAnswers(const std::string& host, unsigned number, Clock::time_point deadline) {
    const auto port = htons(static_cast<std::uint16_t>(6000 + number));
    const bool local = host == "localhost";
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = port;
    if (::inet_pton(AF_INET, local ? "127.0.0.1" : host.c_str(), &v4.sin_addr) == 1) {
        const Probe found =
            probe(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4, deadline);
        if (found != Probe::notThere || !local) {
            return found == Probe::answered;
        }
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = port;
    return local && ::inet_pton(AF_INET6, "::1", &v6.sin6_addr) == 1 &&
           probe(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6, deadline) ==
               Probe::answered;
}

} // namespace

bool displayAnswers(std::string_view display, Clock::time_point deadline) {
    const std::optional<DisplaySocket> where = displaySocket(display);
    if (!where) {
        return true;
    }
    return where->local ? localAnswers(where->number, deadline)
                        : tcpAnswers(where->host, where->number, deadline);
}

} // namespace voxwatch::pulse
