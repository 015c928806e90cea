#include "connection_x11.hpp"

#include "handshake_x11.hpp"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace handpulse::x11 {
namespace {

constexpr int tcpPortBase = 6000;
// An authority file holds a few entries; a bigger one is no authority file.
constexpr std::size_t maxAuthority = 1 << 20;

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};

Address unixAddress(const std::string& path, bool abstract) {
    Address address;
    sockaddr_un socket{};
    socket.sun_family = AF_UNIX;
    std::size_t offset = abstract ? 1 : 0;
    std::size_t length = std::min(path.size(), sizeof socket.sun_path - offset - 1);
    std::memcpy(socket.sun_path + offset, path.data(), length);
    std::memcpy(&address.socket, &socket, sizeof socket);
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + length +
                                            (abstract ? 0 : 1));
    return address;
}

std::optional<Address> tcpAddress(const std::string& host, int port) {
    Address address;
    sockaddr_in v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&address.socket, &v4, sizeof v4);
        address.length = sizeof v4;
        return address;
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&address.socket, &v6, sizeof v6);
        address.length = sizeof v6;
        return address;
    }
    return std::nullopt;
}

// The places the display can be reached at, in the order they are tried.
std::vector<Address> addressesOf(const std::string& host, int display) {
    std::vector<Address> addresses;
    if (host.empty() || host == "unix") {
        std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        addresses.push_back(unixAddress(path, true));
        addresses.push_back(unixAddress(path, false));
        return addresses;
    }
    if (display > 0xFFFF - tcpPortBase) {
        return addresses;
    }
    int port = tcpPortBase + display;
    std::vector<std::string> hosts;
    if (host == "localhost") {
        hosts = {"127.0.0.1", "::1"};
    } else if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        hosts = {host.substr(1, host.size() - 2)};
    } else {
        hosts = {host};
    }
    for (const std::string& numeric : hosts) {
        if (auto address = tcpAddress(numeric, port)) {
            addresses.push_back(*address);
        }
    }
    return addresses;
}

// The authority file's entries. It is opened without waiting and read only when it is a
// regular file of a sensible size; the entries are read by the X authority library.
std::vector<AuthEntry> authorityEntries() {
    std::vector<AuthEntry> entries;
    const char* path = ::XauFileName();
    if (path == nullptr) {
        return entries;
    }
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return entries;
    }
    struct stat status {};
    std::vector<char> bytes;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<std::size_t>(status.st_size) <= maxAuthority) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t have = 0;
        while (have < bytes.size()) {
            ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
    }
    ::close(fd);
    if (bytes.empty()) {
        return entries;
    }
    std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "r");
    if (file == nullptr) {
        return entries;
    }
    while (Xauth* entry = ::XauReadAuth(file)) {
        auto text = [](const char* data, unsigned short length) {
            return std::string(data != nullptr ? data : "", data != nullptr ? length : 0);
        };
        entries.push_back({entry->family, text(entry->address, entry->address_length),
                           text(entry->number, entry->number_length),
                           text(entry->name, entry->name_length),
                           text(entry->data, entry->data_length)});
        ::XauDisposeAuth(entry);
    }
    std::fclose(file);
    return entries;
}

// How the authority file names the server at the other end of `fd`: this machine by its host
// name for a local socket or a loopback address, else the peer's address.
bool peerName(int fd, std::uint16_t& family, std::string& address) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return false;
    }
    family = familyLocal;
    if (peer.ss_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &peer, sizeof v4);
        if (v4.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            family = familyInternet;
            address.assign(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
        }
    } else if (peer.ss_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &peer, sizeof v6);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            const auto* bytes = reinterpret_cast<const char*>(&v6.sin6_addr);
            in_addr_t v4 = 0;
            std::memcpy(&v4, bytes + 12, sizeof v4);
            if (v4 != htonl(INADDR_LOOPBACK)) {
                family = familyInternet;
                address.assign(bytes + 12, 4);
            }
        } else if (!IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr)) {
            family = familyInternet6;
            address.assign(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr);
        }
    } else if (peer.ss_family != AF_UNIX) {
        return false;
    }
    if (family == familyLocal) {
        std::array<char, 256> host{};
        if (::gethostname(host.data(), host.size() - 1) != 0) {
            return false;
        }
        address = host.data();
    }
    return true;
}

} // namespace

Opener::~Opener() {
    abandon();
}

void Opener::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    stage_ = Stage::idle;
    addresses_.clear();
    request_.clear();
    answer_.clear();
}

bool Opener::start(const char* display) {
    abandon();
    if (display == nullptr || *display == '\0') {
        return false;
    }
    char* parsedHost = nullptr;
    if (::xcb_parse_display(display, &parsedHost, &display_, &screen_) == 0) {
        return false;
    }
    std::unique_ptr<char, FreeText> host(parsedHost);
    addresses_ = addressesOf(host.get(), display_);
    next_ = 0;
    return connectNext();
}

// Connects to the next address that takes the connection at once, or that is still taking it
// (TCP); false when none is left.
bool Opener::connectNext() {
    while (next_ < addresses_.size()) {
        const Address& address = addresses_[next_++];
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = ::socket(address.socket.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            continue;
        }
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address.socket), address.length) ==
            0) {
            return connected();
        }
        if (errno == EINPROGRESS) {
            stage_ = Stage::connecting;
            return true;
        }
    }
    abandon();
    return false;
}

// The socket is connected: the request goes out with the cookie for this display.
bool Opener::connected() {
    std::uint16_t family = 0;
    std::string address;
    std::optional<std::string> cookie;
    if (peerName(fd_, family, address)) {
        cookie = chooseCookie(authorityEntries(), family, address, std::to_string(display_));
    }
    std::string_view name = cookie ? magicCookie : std::string_view();
    std::span<const std::uint8_t> data;
    if (cookie) {
        data = {reinterpret_cast<const std::uint8_t*>(cookie->data()), cookie->size()};
    }
    request_ = setupRequest(name, data);
    sent_ = 0;
    answer_.assign(setupHeadSize, 0);
    received_ = 0;
    stage_ = Stage::sending;
    return true;
}

pollfd Opener::waitFor() const {
    switch (stage_) {
    case Stage::connecting:
    case Stage::sending:
        return {fd_, POLLOUT, 0};
    case Stage::receiving:
        return {fd_, POLLIN, 0};
    case Stage::idle:
        break;
    }
    return {-1, 0, 0};
}

Opener::Progress Opener::advance() {
    if (stage_ == Stage::connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            error = errno;
        }
        if (error == EINPROGRESS || error == EALREADY) {
            return Progress::going;
        }
        if (error != 0) {
            return connectNext() ? advance() : Progress::failed;
        }
        // SO_ERROR says nothing yet while the connection is still being made.
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            return Progress::going;
        }
        connected();
    }
    if (stage_ == Stage::sending) {
        Progress progress = send();
        if (progress != Progress::going || stage_ == Stage::sending) {
            return progress;
        }
    }
    if (stage_ == Stage::receiving) {
        return receive();
    }
    return stage_ == Stage::idle ? Progress::failed : Progress::going;
}

Opener::Progress Opener::send() {
    while (sent_ < request_.size()) {
        ssize_t wrote = ::send(fd_, request_.data() + sent_, request_.size() - sent_, MSG_NOSIGNAL);
        if (wrote > 0) {
            sent_ += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Progress::going;
        }
        abandon();
        return Progress::failed;
    }
    stage_ = Stage::receiving;
    return Progress::going;
}

// The head first, then as much more as it says; nothing beyond the answer is read, so what the
// server sends next is left for XCB.
Opener::Progress Opener::receive() {
    for (;;) {
        if (received_ == answer_.size()) {
            if (answer_.size() == setupHeadSize) {
                answer_.resize(setupAnswerSize(answer_));
            }
            if (received_ == answer_.size()) {
                if (answer_[0] != setupAccepted) {
                    abandon();
                    return Progress::failed;
                }
                return Progress::accepted;
            }
        }
        ssize_t got = ::recv(fd_, answer_.data() + received_, answer_.size() - received_, 0);
        if (got > 0) {
            received_ += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Progress::going;
        }
        abandon();
        return Progress::failed;
    }
}

xcb_connection_t* Opener::adopt(Relay& relay) {
    if (stage_ != Stage::receiving || received_ != answer_.size() || received_ <= setupHeadSize) {
        abandon();
        return nullptr;
    }
    // A pair that keeps the bounds of what is sent: the answer waits in it as two records, its
    // head and the rest. XCB, writing its request, reads what is there, but a read takes one
    // record, and a head of 8 bytes is too short to be taken for a reply: it stays in XCB's
    // buffer as bytes, where XCB then reads its set-up from, and the rest comes whole with
    // XCB's next read, of exactly its size.
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        abandon();
        return nullptr;
    }
    int room = static_cast<int>(answer_.size() * 2 + 4096);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    std::size_t rest = answer_.size() - setupHeadSize;
    bool written = ::send(pair[1], answer_.data(), setupHeadSize, MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(setupHeadSize) &&
                   ::send(pair[1], answer_.data() + setupHeadSize, rest, MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(rest);
    xcb_connection_t* connection = nullptr;
    if (written) {
        // XCB's own connection request goes into the pair, where nobody reads it.
        connection = ::xcb_connect_to_fd(pair[0], nullptr);
        // From now on XCB's descriptor is one end of a stream pair whose other end the relay
        // holds, with the server's socket.
        int stream[2] = {-1, -1};
        if (::xcb_connection_has_error(connection) != 0) {
            // XCB closed its end itself.
            ::xcb_disconnect(connection);
            connection = nullptr;
        } else if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, stream) !=
                       0 ||
                   ::dup3(stream[0], pair[0], O_CLOEXEC) < 0) {
            ::xcb_disconnect(connection);
            connection = nullptr;
        } else {
            ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
            relay.start(fd_, stream[1]);
            fd_ = -1;
            stream[1] = -1;
        }
        for (int end : stream) {
            if (end >= 0) {
                ::close(end);
            }
        }
    } else {
        ::close(pair[0]);
    }
    ::close(pair[1]);
    abandon();
    return connection;
}

} // namespace handpulse::x11
