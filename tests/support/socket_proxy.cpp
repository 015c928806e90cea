#include "socket_proxy.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto text = path.string();
    // The comparison is >= because the terminating zero must fit into sun_path as well.
    if (text.size() >= sizeof address.sun_path) {
        throw std::runtime_error("socket path too long: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

struct Link {
    int client = -1;
    int service = -1;
    std::size_t fromService = 0;
    std::size_t index = 0; // the connection's place in the order they came
    bool spared = false;
    bool stalled = false; // relays nothing more; closed once the client goes

    void close() {
        if (client >= 0) {
            ::close(client);
        }
        if (service >= 0) {
            ::close(service);
        }
        client = service = -1;
    }
};

} // namespace

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a vanished peer into an error return instead of a signal that would end the test
        // process.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int listenUnix(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = addressOf(path);
    // bind() creates the socket file and fails if the path already exists, even when nobody
    // listens there.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectUnix(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = addressOf(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

SocketProxy::SocketProxy(std::filesystem::path listenPath, std::filesystem::path servicePath,
                         std::optional<std::size_t> cutAfterServerBytes,
                         std::size_t sparedConnections, Ending ending)
    : listenPath_(std::move(listenPath)), servicePath_(std::move(servicePath)),
      cutAfter_(cutAfterServerBytes), spared_(sparedConnections), ending_(ending) {
    listener_ = listenUnix(listenPath_);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on " + listenPath_.string());
    }
    thread_ = std::thread([this] { serve(); });
}

SocketProxy::~SocketProxy() {
    char stop = 's';
    // The byte makes wake_[0] readable, which ends the poll in serve() that otherwise has no
    // timeout.
    [[maybe_unused]] auto n = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    // Closing a listener leaves its socket file behind. The error_code form keeps a failed removal
    // from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(listenPath_, ignored);
}

std::vector<std::size_t> SocketProxy::serverBytesByConnection() const {
    std::lock_guard guard(mutex_);
    return byConnection_;
}

void SocketProxy::serve() {
    std::vector<Link> links;
    for (;;) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& link : links) {
            // A stalled link hears only of its client hanging up.
            const short events = link.stalled ? 0 : POLLIN;
            fds.push_back({link.client, events, 0});
            fds.push_back({link.service, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            auto& link = links[i];
            const auto& clientSide = fds[2 + 2 * i];
            const auto& serviceSide = fds[3 + 2 * i];
            char buffer[65536];
            bool open = true;
            if (link.stalled) {
                if ((clientSide.revents & (POLLHUP | POLLERR)) != 0) {
                    link.close();
                }
                continue;
            }
            if (clientSide.revents != 0) {
                ssize_t n = ::recv(link.client, buffer, sizeof buffer, 0);
                open = n > 0 && sendAll(link.service, buffer, static_cast<std::size_t>(n));
            }
            if (open && serviceSide.revents != 0) {
                ssize_t n = ::recv(link.service, buffer, sizeof buffer, 0);
                auto size = n > 0 ? static_cast<std::size_t>(n) : 0;
                bool cutHere = cutAfter_ && !link.spared && link.fromService + size >= *cutAfter_;
                if (cutHere) {
                    size = *cutAfter_ - link.fromService;
                }
                link.fromService += size;
                serverBytes_ += size;
                {
                    std::lock_guard guard(mutex_);
                    byConnection_[link.index] += size;
                }
                open = n > 0 && sendAll(link.client, buffer, size) &&
                       (!cutHere || ending_ == Ending::stall);
                if (cutHere) {
                    cut_ = true;
                    link.stalled = ending_ == Ending::stall;
                }
            }
            if (!open) {
                link.close();
            }
        }
        std::erase_if(links, [](const Link& link) { return link.client < 0; });
        if (fds[1].revents != 0) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            int service = client >= 0 ? connectUnix(servicePath_) : -1;
            std::size_t index = 0;
            {
                std::lock_guard guard(mutex_);
                index = byConnection_.size();
                byConnection_.push_back(0);
            }
            bool spared = index < spared_;
            bool stalled = false;
            if (service >= 0 && cutAfter_ && *cutAfter_ == 0 && !spared) {
                cut_ = true;
                stalled = ending_ == Ending::stall;
                if (!stalled) {
                    ::close(service);
                    service = -1;
                }
            }
            if (service < 0) {
                if (client >= 0) {
                    ::close(client);
                }
            } else {
                links.push_back({client, service, 0, index, spared, stalled});
            }
        }
    }
    for (auto& link : links) {
        link.close();
    }
}

} // namespace testsupport

#include "x_session.hpp"

#include <string>

namespace testsupport {

ReservedDisplay::ReservedDisplay() {
    const std::filesystem::path sockets = "/tmp/.X11-unix";
    std::filesystem::create_directories(sockets);
    for (int number = 200; number < 1000 && display_.empty(); ++number) {
        auto lock = std::filesystem::path("/tmp") / (".X" + std::to_string(number) + "-lock");
        // O_EXCL makes creating the file the claim itself: if two processes try the same number,
        // only one open succeeds and the other moves on.
        int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) {
            continue;
        }
        // The owner's pid, right-aligned in ten characters, as X servers write it.
        auto text = std::to_string(::getpid());
        // A pid of 1234 becomes six spaces, the digits and a line feed, 11 bytes in all. The min
        // keeps the unsigned subtraction from wrapping for longer text.
        text = std::string(10 - std::min<std::size_t>(10, text.size()), ' ') + text + "\n";
        [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
        ::close(fd);
        auto socket = sockets / ("X" + std::to_string(number));
        // A socket without a lock may still belong to a running server, so the number is given
        // back and the next one tried.
        if (std::filesystem::exists(socket)) {
            std::filesystem::remove(lock);
            continue;
        }
        // Set only once both checks have passed; a non-empty display_ also ends the loop.
        lock_ = lock;
        socket_ = socket;
        display_ = ":" + std::to_string(number);
    }
    if (display_.empty()) {
        throw std::runtime_error("no free X display number");
    }
}

ReservedDisplay::~ReservedDisplay() {
    std::error_code ignored;
    // The socket goes before the lock: once the lock is gone another process may take the number,
    // and its new socket must not be removed here.
    std::filesystem::remove(socket_, ignored);
    std::filesystem::remove(lock_, ignored);
}

ProxiedDisplay::ProxiedDisplay(const XServer& server, std::optional<std::size_t> cut,
                               std::size_t sparedConnections, Ending ending)
    : proxy_(std::make_unique<SocketProxy>(reserved_.socketPath(),
                                           "/tmp/.X11-unix/X" + server.display().substr(1), cut,
                                           sparedConnections, ending)) {}

// Members are destroyed in reverse order: the relay stops first, then the display number is
// released.
ProxiedDisplay::~ProxiedDisplay() = default;

} // namespace testsupport
