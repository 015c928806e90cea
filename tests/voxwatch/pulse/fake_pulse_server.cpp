#include "fake_pulse_server.hpp"

#include "socket_proxy.hpp"

#include <cerrno>
#include <map>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace voxwatch::testing_support {
namespace {

namespace t = pulse::fixture;

constexpr int pollMilliseconds = 20;

std::uint32_t be32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
           static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

} // namespace

bool Peer::receive(std::uint8_t* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        pollfd entry{fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, pollMilliseconds);
        if (stopping_) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd_, into + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Peer::Request> Peer::next() {
    std::uint8_t header[20];
    if (!receive(header, sizeof header)) {
        return std::nullopt;
    }
    Request request;
    request.payload.resize(be32(header));
    if (!receive(request.payload.data(), request.payload.size()) || request.payload.size() < 10) {
        return std::nullopt;
    }
    request.command = be32(request.payload.data() + 1);
    request.tag = be32(request.payload.data() + 6);
    return request;
}

bool Peer::send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stopping_) {
        pollfd entry{fd_, POLLOUT, 0};
        if (::poll(&entry, 1, pollMilliseconds) <= 0) {
            continue;
        }
        const ssize_t n =
            ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return sent == bytes.size();
}

void Peer::holdOn() {
    std::uint8_t ignored[4096];
    while (!stopping_) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, pollMilliseconds) > 0 &&
            ::recv(fd_, ignored, sizeof ignored, 0) <= 0) {
            return;
        }
    }
}

FakePulseServer::FakePulseServer(std::filesystem::path path, Script script)
    : path_(std::move(path)), script_(std::move(script)),
      listener_(testsupport::listenUnix(path_)) {
    if (listener_ < 0) {
        throw std::runtime_error("cannot listen at " + path_.string());
    }
    acceptor_ = std::thread([this] { acceptAll(); });
}

FakePulseServer::~FakePulseServer() {
    stopping_ = true;
    acceptor_.join();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    for (int fd : open_) {
        ::close(fd);
    }
    ::close(listener_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void FakePulseServer::acceptAll() {
    while (!stopping_) {
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, pollMilliseconds) <= 0) {
            continue;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        const std::lock_guard<std::mutex> guard(lock_);
        open_.push_back(fd);
        threads_.emplace_back([this, fd] {
            Peer peer(fd, stopping_);
            script_(peer);
            // Whatever the script left unsaid, the connection stays open until the server
            // stops, as a server that stopped talking would leave it.
            peer.holdOn();
        });
    }
}

Script afterHandshake(std::function<void(Peer&)> then) {
    return [then = std::move(then)](Peer& peer) {
        bool authenticated = false;
        bool named = false;
        while (!authenticated || !named) {
            const auto request = peer.next();
            if (!request) {
                return;
            }
            if (request->command == command::auth) {
                peer.send(t::frame(t::reply(request->tag, t::u32(35))));
                authenticated = true;
            } else if (request->command == command::setClientName) {
                peer.send(t::frame(t::reply(request->tag, t::u32(12))));
                named = true;
            }
        }
        then(peer);
    };
}

Script answering(Listing listing) {
    return [listing = std::move(listing)](Peer& peer) {
        std::map<std::uint32_t, const Bytes*> byIndex;
        Bytes allSources;
        for (const auto& [index, entry] : listing.sources) {
            byIndex[index] = &entry;
            t::append(allSources, entry);
        }
        while (const auto request = peer.next()) {
            Bytes answer;
            switch (request->command) {
            case command::auth:
                answer = t::frame(t::reply(request->tag, t::u32(35)));
                break;
            case command::setClientName:
                answer = t::frame(t::reply(request->tag, t::u32(12)));
                break;
            case command::getSourceOutputInfoList:
                answer = t::frame(t::reply(request->tag, listing.streams));
                break;
            case command::getSourceInfoList:
                answer = t::frame(t::reply(request->tag, allSources));
                break;
            case command::getSourceInfo: {
                const std::uint32_t index = be32(request->payload.data() + 11);
                const auto found = byIndex.find(index);
                answer = found == byIndex.end() ? t::frame(t::errorReply(request->tag, 5))
                                                : t::frame(t::reply(request->tag, *found->second));
                break;
            }
            default:
                answer = t::frame(t::errorReply(request->tag, 19));
            }
            if (!peer.send(answer)) {
                return;
            }
        }
    };
}

} // namespace voxwatch::testing_support
