#include "x_stand_in.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace focusline_e2e {

using testsupport::ReservedDisplay;
using testsupport::sendAll;

StandIn::StandIn(Transport transport, Behaviour behaviour) : behaviour_(behaviour) {
    const int backlog = behaviour == Behaviour::fullBacklog ? 0 : 16;
    if (transport == Transport::unixSocket) {
        reserved_ = std::make_unique<ReservedDisplay>();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        auto path = reserved_->socketPath().string();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, backlog) != 0) {
            throw std::runtime_error("cannot listen at " + path);
        }
        display_ = reserved_->display();
    } else {
        // X's TCP port for display n is 6000 + n: the first free one from 6100.
        for (int number = 100; number < 1000 && display_.empty(); ++number) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(fd, backlog) == 0) {
                listener_ = fd;
                tcpAddress_ = address;
                display_ = "127.0.0.1:" + std::to_string(number);
            } else {
                ::close(fd);
            }
        }
        if (display_.empty()) {
            throw std::runtime_error("no free X TCP port");
        }
    }
    if (behaviour == Behaviour::fullBacklog) {
        fillBacklog(transport);
    } else {
        if (::pipe2(wake_, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        thread_ = std::thread([this] { serve(); });
    }
}

StandIn::~StandIn() {
    if (thread_.joinable()) {
        char stop = 's';
        [[maybe_unused]] auto n = ::write(wake_[1], &stop, 1);
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    for (int fd : fillers_) {
        ::close(fd);
    }
    ::close(listener_);
}

// Connections that are never taken, until a new one cannot even wait to be.
void StandIn::fillBacklog(Transport transport) {
    for (int i = 0; i < 4; ++i) {
        int fd = -1;
        if (transport == Transport::unixSocket) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            reserved_->socketPath().string().copy(address.sun_path, sizeof address.sun_path - 1);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&tcpAddress_), sizeof tcpAddress_);
        }
        fillers_.push_back(fd);
    }
}

// The head of the server's answer to a connection setup: success (1) or failure (0),
// protocol 11.0, and a length of what follows that never comes.
std::string StandIn::answerHead() const {
    std::string head(8, '\0');
    if (behaviour_ == Behaviour::halfSetup) {
        head[0] = 1;
        head[6] = 100; // 400 more bytes
    } else {
        head[1] = 20; // a reason of 20 bytes
        head[6] = 5;
    }
    head[2] = 11;
    return head;
}

void StandIn::serve() {
    std::vector<int> connections;
    std::vector<bool> answered;
    for (;;) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (int fd : connections) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents != 0) {
            break;
        }
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (fds[2 + i].revents == 0) {
                continue;
            }
            char buffer[4096];
            auto n = ::recv(connections[i], buffer, sizeof buffer, 0);
            if (n > 0 && !answered[i] && behaviour_ != Behaviour::silent) {
                auto head = answerHead();
                sendAll(connections[i], head.data(), head.size());
                answered[i] = true;
            }
            if (n <= 0) {
                ::close(connections[i]);
                connections[i] = -1;
            }
        }
        for (std::size_t i = 0; i < connections.size();) {
            if (connections[i] < 0) {
                connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                answered.erase(answered.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        if (fds[1].revents != 0) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                connections.push_back(fd);
                answered.push_back(false);
            }
        }
    }
    for (int fd : connections) {
        ::close(fd);
    }
}

} // namespace focusline_e2e
