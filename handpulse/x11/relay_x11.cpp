#include "relay_x11.hpp"

#include "replies_x11.hpp"

#include <algorithm>
#include <cerrno>
#include <linux/sockios.h>
#include <optional>
#include <span>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace handpulse::x11 {
namespace {

// No answer handpulse asks for comes near this: the device list of a machine is a few kilobytes,
// and one of tens of thousands of devices a megabyte. The pair's buffer is asked to be that big;
// an ordinary user gets what the system allows (net.core.wmem_max, some hundreds of kilobytes),
// which still holds any real device list many times over.
constexpr std::size_t wantedPacket = std::size_t{16} << 20;
// What waits here at most in each direction; beyond it the server is not read until XCB has
// taken some (XCB's requests are few and small).
constexpr std::size_t maxHeld = wantedPacket + 65536;
constexpr std::size_t chunk = 65536;

enum class Moved { some, none, broken };

// One non-blocking read into the end of `into`, at most `room` bytes.
Moved readInto(int fd, std::vector<std::uint8_t>& into, std::size_t room) {
    std::size_t had = into.size();
    into.resize(had + room);
    for (;;) {
        ssize_t got = ::recv(fd, into.data() + had, room, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        into.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got > 0) {
            return Moved::some;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Moved::none;
        }
        return Moved::broken;
    }
}

// One non-blocking write of `size` bytes; how many went.
std::optional<std::size_t> writeFrom(int fd, const std::uint8_t* data, std::size_t size) {
    for (;;) {
        ssize_t wrote = ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (wrote >= 0) {
            return static_cast<std::size_t>(wrote);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        return std::nullopt;
    }
}

} // namespace

Relay::~Relay() {
    stop();
}

void Relay::start(int server, int xcbPeer) {
    stop();
    server_ = server;
    xcbPeer_ = xcbPeer;
    // The kernel counts what a socket holds with its overhead and doubles what is asked for to
    // make up for it; half of what it gives is what it holds of data, at least.
    int wanted = static_cast<int>(2 * wantedPacket);
    if (::setsockopt(xcbPeer_, SOL_SOCKET, SO_SNDBUFFORCE, &wanted, sizeof wanted) != 0) {
        ::setsockopt(xcbPeer_, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    }
    int given = 0;
    socklen_t length = sizeof given;
    ::getsockopt(xcbPeer_, SOL_SOCKET, SO_SNDBUF, &given, &length);
    room_ = given > 0 ? static_cast<std::size_t>(given) / 2 : 0;
    maxPacket_ = std::min(wantedPacket, room_ / 2);
}

void Relay::stop() {
    for (int* fd : {&server_, &xcbPeer_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    requests_.clear();
    received_.clear();
    whole_ = 0;
    handed_ = 0;
}

pollfd Relay::waitFor() const {
    if (server_ < 0) {
        return {-1, 0, 0};
    }
    auto events = static_cast<short>(received_.size() < maxHeld ? POLLIN : 0);
    if (!requests_.empty()) {
        events = static_cast<short>(events | POLLOUT);
    }
    return {server_, events, 0};
}

bool Relay::pump() {
    if (server_ < 0) {
        return false;
    }
    // XCB's requests first, so that the answers to them can come; then what the server sent.
    return fromXcb() && toServer() && toXcb() && fromServer() && toXcb();
}

bool Relay::fromXcb() {
    while (requests_.size() < maxHeld) {
        Moved moved = readInto(xcbPeer_, requests_, chunk);
        if (moved == Moved::broken) {
            return false;
        }
        if (moved == Moved::none) {
            break;
        }
    }
    return true;
}

bool Relay::toServer() {
    while (!requests_.empty()) {
        auto wrote = writeFrom(server_, requests_.data(), requests_.size());
        if (!wrote) {
            return false;
        }
        if (*wrote == 0) {
            break;
        }
        requests_.erase(requests_.begin(), requests_.begin() + static_cast<std::ptrdiff_t>(*wrote));
    }
    return true;
}

// A read of what the server sent, and the packets it made whole. Each call reads once: what is
// left wakes the main loop's next wait.
bool Relay::fromServer() {
    if (received_.size() >= maxHeld) {
        return true;
    }
    Moved moved = readInto(server_, received_, std::min(chunk, maxHeld - received_.size()));
    if (moved == Moved::broken) {
        return false;
    }
    std::optional<std::size_t> whole = wholePackets(received_, maxPacket_);
    if (!whole) {
        return false;
    }
    whole_ = *whole;
    return true;
}

// The whole packets to XCB's pair, as many as it can take whole now, in one write; what it took
// is dropped.
bool Relay::toXcb() {
    if (handed_ < whole_) {
        int queued = 0;
        if (::ioctl(xcbPeer_, SIOCOUTQ, &queued) != 0 || queued < 0) {
            return false;
        }
        std::size_t free = room_ / 2 > static_cast<std::size_t>(queued)
                               ? room_ / 2 - static_cast<std::size_t>(queued)
                               : 0;
        std::span<const std::uint8_t> waiting(received_.data() + handed_, whole_ - handed_);
        std::size_t fits =
            wholePackets(waiting.first(std::min(free, waiting.size())), maxPacket_).value_or(0);
        if (fits > 0) {
            auto wrote = writeFrom(xcbPeer_, waiting.data(), fits);
            if (!wrote) {
                return false;
            }
            handed_ += *wrote;
        }
    }
    if (handed_ > 0 && handed_ == whole_) {
        received_.erase(received_.begin(),
                        received_.begin() + static_cast<std::ptrdiff_t>(handed_));
        whole_ = 0;
        handed_ = 0;
    }
    return true;
}

} // namespace handpulse::x11
