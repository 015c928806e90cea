#include "client_dbus.hpp"

#include "message_dbus.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace focusline::dbus {
namespace {

using Clock = std::chrono::steady_clock;

constexpr CallTarget busDriver{"org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "Hello"};
constexpr std::string_view unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// Room made for each receive at least, and the most the buffer grows by at a time beyond what
// it already holds: a message announced as long costs memory only as its bytes arrive.
constexpr std::size_t receiveRoom = 16 * 1024;

bool same(std::string_view text, const char* expected) {
    return expected != nullptr && text == expected;
}

bool sameGuid(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return lower(x) == lower(y);
    });
}

// A non-blocking stream socket connected to `socket`; -1 when it does not take a connection
// at once (a local listener either accepts or refuses at once; one whose backlog is full is
// not answering).
int connectTo(const UnixSocket& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto& path = socket.path;
    // A path needs its terminating NUL; an abstract name has a NUL before it and none after.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::size_t at = socket.abstract ? 1 : 0;
    std::memcpy(address.sun_path + at, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                         (socket.abstract ? 0 : 1));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int connected = 0;
    do {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (connected < 0 && errno == EINTR);
    if (connected < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class OwnConnection final : public Connection {
public:
    OwnConnection(int fd, std::optional<std::string> guid) : fd_(fd), guid_(std::move(guid)) {
        out_.append(greeting);
        helloSerial_ = nextSerial_++;
        out_.append(methodCall(helloSerial_, busDriver, {}, 0).value_or(std::string()));
    }
    ~OwnConnection() override { ::close(fd_); }

    std::optional<std::string> uniqueName() override { return uniqueName_; }

    std::optional<std::size_t> call(const Target& target,
                                    const std::vector<std::string>& args) override {
        if (failed_ || target.destination == nullptr || target.path == nullptr ||
            target.member == nullptr) {
            return std::nullopt;
        }
        const CallTarget to{target.destination, target.path,
                            target.interface == nullptr ? "" : target.interface, target.member};
        auto serial = nextSerial_++;
        auto bytes = methodCall(serial, to, args, noAutoStart);
        if (!bytes) {
            return std::nullopt;
        }
        out_.append(*bytes);
        calls_.push_back({serial, {}});
        return calls_.size() - 1;
    }

    const Reply& reply(std::size_t call) const override { return calls_.at(call).reply; }

    void accept(const char* path, const char* interface, const char* member) override {
        acceptPath_ = path;
        acceptInterface_ = interface;
        acceptMember_ = member;
    }

    const std::optional<Fields>& accepted() const override { return accepted_; }

    bool runUntil(const std::function<bool()>& done, Deadline deadline) override {
        for (;;) {
            send();
            if (done()) {
                return true;
            }
            if (failed_) {
                return false;
            }
            receive(done, deadline);
            // The answers to calls that came in go out at once, whatever comes next.
            send();
            if (done()) {
                return true;
            }
            if (failed_ || !wait(deadline)) {
                return false;
            }
        }
    }

private:
    struct Call {
        std::uint32_t serial;
        Reply reply;
    };

    // The connection is of no more use: every call still awaited has failed.
    void fail() {
        failed_ = true;
        for (auto& call : calls_) {
            if (call.reply.state == Reply::State::awaited) {
                call.reply.state = Reply::State::failed;
            }
        }
    }

    // As much of what is queued as the socket takes now. MSG_NOSIGNAL: a bus that hangs up
    // must not end the program with SIGPIPE.
    void send() {
        while (!failed_ && sent_ < out_.size()) {
            auto count =
                ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count > 0) {
                sent_ += static_cast<std::size_t>(count);
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                fail();
            }
        }
        if (sent_ == out_.size()) {
            out_.clear();
            sent_ = 0;
        }
    }

    // What the bus has sent so far, each message handled as it completes; stops early when
    // `done` holds or the deadline passes, so a bus that never stops sending cannot hold the
    // run.
    void receive(const std::function<bool()>& done, Deadline deadline) {
        while (!failed_) {
            makeRoom();
            auto count = ::recv(fd_, in_.data() + filled_, in_.size() - filled_, MSG_DONTWAIT);
            if (count > 0) {
                filled_ += static_cast<std::size_t>(count);
                handleReceived();
                if (done() || Clock::now() >= deadline) {
                    return;
                }
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                fail(); // the bus hung up, or the socket failed
            }
        }
    }

    // The bytes handled so far are dropped (only ever after a message is done with, so a long
    // message is not moved while it arrives), and room made for the next receive.
    void makeRoom() {
        if (read_ > 0) {
            in_.erase(0, read_);
            filled_ -= read_;
            read_ = 0;
        }
        std::size_t want = receiveRoom;
        if (authenticated_ && filled_ >= fixedHeaderSize) {
            if (auto length = messageLength(std::string_view(in_).substr(0, filled_))) {
                want = std::max(want, std::min(*length - std::min(*length, filled_), filled_));
            }
        }
        if (in_.size() - filled_ < want) {
            in_.resize(filled_ + want);
        }
    }

    void handleReceived() {
        while (!failed_) {
            auto pending = std::string_view(in_).substr(read_, filled_ - read_);
            if (!authenticated_) {
                auto answer = readAuthReply(pending);
                if (answer.state == AuthReply::State::reading) {
                    return;
                }
                if (answer.state == AuthReply::State::refused ||
                    (guid_ && !sameGuid(*guid_, answer.guid))) {
                    fail();
                    return;
                }
                authenticated_ = true;
                read_ += answer.length;
                continue;
            }
            if (pending.size() < fixedHeaderSize) {
                return;
            }
            auto length = messageLength(pending);
            if (!length) {
                fail();
                return;
            }
            if (pending.size() < *length) {
                return;
            }
            auto message = readMessage(pending.substr(0, *length));
            read_ += *length;
            if (!message) {
                // A bus passes on no malformed message: what follows cannot be trusted.
                fail();
                return;
            }
            handle(*message);
        }
    }

    void handle(Message& message) {
        if (message.is(MessageType::methodReturn) || message.is(MessageType::error)) {
            settle(message);
        } else if (message.is(MessageType::methodCall)) {
            answer(message);
        }
        // Signals (the bus's NameAcquired), and messages of kinds yet unknown, are let go.
    }

    void settle(Message& message) {
        const bool returned = message.is(MessageType::methodReturn);
        if (message.replySerial == helloSerial_) {
            const auto* name = returned && !message.body.empty()
                                   ? std::get_if<std::string>(&message.body.front())
                                   : nullptr;
            if (name == nullptr || name->empty()) {
                fail(); // the bus would not have us
                return;
            }
            uniqueName_ = *name;
            return;
        }
        for (auto& call : calls_) {
            if (call.serial == message.replySerial && call.reply.state == Reply::State::awaited) {
                if (returned) {
                    call.reply.fields = std::move(message.body);
                    call.reply.state = Reply::State::returned;
                } else {
                    call.reply.state = Reply::State::failed;
                }
                return;
            }
        }
    }

    // The call awaited is answered with an empty return, the first one's values kept; any
    // other with the error a connection that offers nothing gives.
    void answer(Message& message) {
        const bool awaited = same(message.path, acceptPath_) &&
                             same(message.interface, acceptInterface_) &&
                             same(message.member, acceptMember_);
        if (awaited && !accepted_) {
            accepted_ = std::move(message.body);
        }
        if ((message.flags & noReplyExpected) != 0) {
            return;
        }
        auto serial = nextSerial_++;
        if (awaited) {
            out_.append(methodReturn(serial, message.serial, message.sender));
        } else if (auto error = errorReturn(serial, message.serial, message.sender, unknownMethod,
                                            "No such method here")) {
            out_.append(*error);
        }
    }

    // Until the socket can be read (or written, while something is queued) or the deadline
    // passes; false when it passed or the wait failed.
    bool wait(Deadline deadline) {
        for (;;) {
            auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            timespec timeout{static_cast<time_t>(seconds.count()),
                             static_cast<long>((left - seconds).count())};
            pollfd entry{fd_, static_cast<short>(POLLIN | (sent_ < out_.size() ? POLLOUT : 0)), 0};
            int ready = ::ppoll(&entry, 1, &timeout, nullptr);
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    int fd_;
    std::optional<std::string> guid_;
    std::string out_;
    std::size_t sent_ = 0;
    std::string in_;         // its size is the room made so far
    std::size_t filled_ = 0; // of which this much has been received
    std::size_t read_ = 0;   // and this much handled
    bool authenticated_ = false;
    bool failed_ = false;
    std::uint32_t nextSerial_ = 1;
    std::uint32_t helloSerial_ = 0;
    std::optional<std::string> uniqueName_;
    std::deque<Call> calls_;
    const char* acceptPath_ = nullptr;
    const char* acceptInterface_ = nullptr;
    const char* acceptMember_ = nullptr;
    std::optional<Fields> accepted_;
};

} // namespace

std::unique_ptr<Connection> connectOwn(const std::vector<UnixSocket>& sockets) {
    for (const auto& socket : sockets) {
        int fd = connectTo(socket);
        if (fd >= 0) {
            return std::make_unique<OwnConnection>(fd, socket.guid);
        }
    }
    return nullptr;
}

} // namespace focusline::dbus
