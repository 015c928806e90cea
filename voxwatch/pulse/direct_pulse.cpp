#include "direct_pulse.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace voxwatch::pulse {
namespace {

using Clock = std::chrono::steady_clock;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    // The source is left with -1, which its destructor skips, so the descriptor is closed once, by
    // the new owner.
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

    int fd() const { return fd_; }

private:
    int fd_;
};

// A connection to the socket at `path`, made without waiting: a server listening there takes
// it into its backlog at once. None when nothing listens there (or its backlog is full, which
// the client library takes the same way).
std::optional<Socket> connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too: the zeroed address must keep at least one
    // byte after it as the terminating NUL.
    if (path.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0) {
        return std::nullopt;
    }
    int result;
    do {
        result =
            ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        return std::nullopt;
    }
    return socket;
}

// Waits until the socket is ready for some of `events` or the deadline passes; what it is
// ready for, or 0 when the deadline has passed.
short await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return 0;
        }
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(nanos.count())};
        pollfd entry{fd, events, 0};
        const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
        if (ready > 0) {
            return entry.revents;
        }
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

// Sends the first bytes with the process's credentials attached: a server that receives them
// lets a client of its own user in without a cookie.
ssize_t sendWithCredentials(int fd, ByteView bytes) {
    iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    // Aligned because a cmsghdr is written straight into it. CMSG_SPACE counts the trailing
    // padding the buffer needs, while cmsg_len below takes CMSG_LEN, which leaves that padding
    // out.
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(ucred))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_CREDENTIALS;
    header->cmsg_len = CMSG_LEN(sizeof(ucred));
    const ucred credentials{::getpid(), ::getuid(), ::getgid()};
    std::memcpy(CMSG_DATA(header), &credentials, sizeof(credentials));
    return ::sendmsg(fd, &message, MSG_NOSIGNAL);
}

// Runs the conversation on a connected socket until it ends, the server goes away or the
// deadline passes. Requests go out as the socket takes them while replies are read, so a
// server that answers each request before it reads the next (and stops reading while its
// answers are not taken) does not stall a long round of requests.
Ending converse(int fd, Conversation& conversation, Clock::time_point deadline) {
    Bytes outgoing = conversation.opening();
    std::size_t sent = 0;
    bool credentialsSent = false;
    std::array<std::uint8_t, 64 * 1024> buffer;
    while (conversation.ending() == Ending::underway) {
        const bool sending = sent < outgoing.size();
        const short ready =
            await(fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), deadline);
        if (ready == 0) {
            return Ending::notKnown;
        }
        if (sending && (ready & POLLOUT) != 0) {
            const ByteView rest = ByteView(outgoing).subspan(sent);
            const ssize_t n = credentialsSent ? ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL)
                                              : sendWithCredentials(fd, rest);
            if (n > 0) {
                credentialsSent = true;
                sent += static_cast<std::size_t>(n);
                if (sent == outgoing.size()) {
                    outgoing.clear();
                    sent = 0;
                }
            } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                return Ending::notKnown;
            }
        }
        if ((ready & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                return Ending::notKnown;
            }
            if (got > 0) {
                const Bytes more =
                    conversation.received(ByteView(buffer.data(), static_cast<std::size_t>(got)));
                outgoing.insert(outgoing.end(), more.begin(), more.end());
            }
        }
    }
    return conversation.ending();
}

DirectAnswer::Outcome outcomeOf(Ending ending) {
    switch (ending) {
    case Ending::answered:
        return DirectAnswer::Outcome::answered;
    case Ending::notHandled:
        return DirectAnswer::Outcome::notHandled;
    // converse leaves its loop only once the ending is no longer underway; the case is listed so
    // that the switch names each ending.
    case Ending::underway:
    case Ending::notKnown:
        break;
    }
    return DirectAnswer::Outcome::notKnown;
}

} // namespace

DirectAnswer askDirectly(const std::vector<std::string>& sockets, const Cookie& cookie,
                         Clock::time_point deadline) {
    for (const std::string& path : sockets) {
        std::optional<Socket> socket = connectTo(path);
        if (!socket) {
            continue;
        }
        Conversation conversation(cookie);
        DirectAnswer answer;
        answer.outcome = outcomeOf(converse(socket->fd(), conversation, deadline));
        if (answer.outcome == DirectAnswer::Outcome::answered) {
            // Copied out because the conversation ends with this scope. For other outcomes both
            // lists stay empty.
            answer.streams = conversation.streams();
            answer.monitors = conversation.monitors();
        }
        return answer;
    }
    // The default outcome is noServer, which also covers an empty list of sockets.
    return DirectAnswer{};
}

} // namespace voxwatch::pulse
