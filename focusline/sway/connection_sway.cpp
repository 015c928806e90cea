#include "connection_sway.hpp"

#include "await_linux.hpp"
#include "ipc_sway.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace focusline::sway {
namespace {

using Outcome = TreeReply::Outcome;

class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

bool connectTo(int fd, std::string_view path, Deadline deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    // A listener whose backlog is full makes a non-blocking connect fail with EAGAIN; it is
    // a peer that does not answer.
    if (errno != EINPROGRESS || !await(fd, POLLOUT, deadline)) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// MSG_NOSIGNAL: a peer that hangs up must not end the program with SIGPIPE.
bool sendAll(int fd, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !await(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

// Receives straight into the reader's buffer, at most what the reply still needs, so nothing
// past it is taken and the tree is not copied on its way.
TreeReply receive(int fd, Deadline deadline) {
    ReplyReader reader(getTree);
    bool answered = false;
    while (reader.state() == ReplyReader::State::reading) {
        auto room = reader.room();
        auto got = ::recv(fd, room.data(), room.size(), 0);
        if (got > 0) {
            answered = true;
            reader.received(static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        bool waiting = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!waiting || !await(fd, POLLIN, deadline)) {
            return {answered ? Outcome::failed : Outcome::silent, {}};
        }
    }
    if (reader.state() != ReplyReader::State::complete) {
        return {Outcome::failed, {}};
    }
    return {Outcome::complete, std::move(reader.payload())};
}

} // namespace

TreeReply fetchTree(std::string_view path, Deadline deadline) {
    Socket socket;
    if (socket.fd() < 0 || !connectTo(socket.fd(), path, deadline) ||
        !sendAll(socket.fd(), request(getTree), deadline)) {
        return {};
    }
    return receive(socket.fd(), deadline);
}

} // namespace focusline::sway
