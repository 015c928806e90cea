/*
 * Plays a small X server on a Unix socket, with answers the test supplies. One thread runs a poll
 * loop that accepts clients, collects their bytes until a request is whole, and queues the answers
 * for sending. The test's thread hands over events and new answers under a mutex, and a byte
 * written to a pipe wakes the loop for events and for the end. Events are built without a sequence
 * number, which differs by client and is filled in when they are queued for each one.
 */
#include "fake_x_server.hpp"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace handpulse::testing {
namespace {

constexpr std::uint8_t genericEvent = 35;

// Reads in the host's byte order, which fits because handle() turns away clients that announce the
// other one. The caller makes sure that two bytes exist at the offset.
std::uint16_t u16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A reply of 32 bytes with `fields` from byte 8 on.
std::vector<std::uint8_t> shortReply(std::uint16_t sequence, const XBytes& fields,
                                     std::uint8_t data = 0) {
    // The header takes 8 bytes, so the fields may take at most 24; more would wrap the unsigned
    // padding size. The zero length says that nothing follows the 32 bytes.
    XBytes bytes;
    bytes.u8(1).u8(data).u16(sequence).u32(0).append(fields.bytes());
    bytes.zeros(32 - bytes.size());
    return bytes.bytes();
}

std::vector<std::uint8_t> badRequest(std::uint16_t sequence, std::uint8_t major,
                                     std::uint8_t minor) {
    XBytes bytes;
    // A first byte of 0 marks an error where a reply has 1; the code after it, 1, is the
    // protocol's Request error.
    bytes.u8(0).u8(1).u16(sequence).u32(0).u16(minor).u8(major);
    bytes.zeros(32 - bytes.size());
    return bytes.bytes();
}

// The XInput events are generic events: 32 bytes, then `length` words more.
XBytes genericHead(std::uint16_t type, std::size_t extraWords) {
    // Writes 10 bytes; the caller adds the other 22 of the fixed part before any extra words.
    XBytes bytes;
    bytes.u8(genericEvent)
        .u8(standInXInputOpcode)
        .u16(0) // the sequence, filled in when sent
        .u32(static_cast<std::uint32_t>(extraWords))
        .u16(type);
    return bytes;
}

} // namespace

// A connection's state, used by the server thread alone. The sequence counts requests and wraps at
// 16 bits, as the protocol's does. Incomplete requests wait in the input, unsent bytes in the
// output, and a descriptor of -1 marks the client for removal.
struct FakeXServer::Client {
    int fd = -1;
    bool setUp = false;
    std::uint16_t sequence = 0;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
};

FakeXServer::FakeXServer(StandInAnswers answers) : answers_(std::move(answers)) {
    listener_ = testsupport::listenUnix(reserved_.socketPath());
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on " + reserved_.socketPath().string());
    }
    // Started last, since the loop uses the listener and the pipe from its first pass.
    thread_ = std::thread([this] { serve(); });
}

FakeXServer::~FakeXServer() {
    // Set before the byte is written, so the woken loop sees it. The poll has no timeout, so
    // without the byte the join could wait forever. The descriptors stay open until the thread has
    // ended.
    stop_ = true;
    char stop = 's';
    [[maybe_unused]] auto n = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Events go to the clients whose setup is done when the loop takes the queue; if there are none,
// the events are dropped.
void FakeXServer::send(const std::vector<std::vector<std::uint8_t>>& events) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pending_.insert(pending_.end(), events.begin(), events.end());
    }
    char wake = 'e';
    [[maybe_unused]] auto n = ::write(wake_[1], &wake, 1);
}

// Requests handled from now on get the new answers; the setup data reaches only clients that
// connect later.
void FakeXServer::answer(StandInAnswers answers) {
    std::lock_guard<std::mutex> hold(mutex_);
    answers_ = std::move(answers);
}

int FakeXServer::xinputRequests(std::uint8_t minor) const {
    std::lock_guard<std::mutex> hold(mutex_);
    auto count = xinputCounts_.find(minor);
    return count == xinputCounts_.end() ? 0 : count->second;
}

void FakeXServer::serve() {
    std::vector<Client> clients;
    while (!stop_) {
        // Rebuilt on each pass: client i sits at index 2 + i, after the pipe and the listener.
        // Asking for POLLOUT with nothing to send would make poll return at once, over and over.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Client& client : clients) {
            auto events = static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT));
            fds.push_back({client.fd, events, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            char drained[64];
            // Drained before the queue is taken: the other way round, an event queued in between
            // could lose its wake-up byte and wait for the next one.
            [[maybe_unused]] auto n = ::read(wake_[0], drained, sizeof drained);
            std::vector<std::vector<std::uint8_t>> events;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                events.swap(pending_);
            }
            for (Client& client : clients) {
                if (!client.setUp) {
                    continue;
                }
                // A copy for each client, because bytes 2 and 3 receive that client's own last
                // sequence number.
                for (auto event : events) {
                    std::memcpy(event.data() + 2, &client.sequence, sizeof client.sequence);
                    client.out.insert(client.out.end(), event.begin(), event.end());
                }
            }
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            short revents = fds[2 + i].revents;
            Client& client = clients[i];
            bool open = true;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                std::uint8_t buffer[65536];
                ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
                open = n > 0;
                if (open) {
                    client.in.insert(client.in.end(), buffer, buffer + n);
                    open = handle(client);
                }
            }
            // The socket may take only part of the output; the rest stays for a later pass.
            // MSG_NOSIGNAL keeps a client that has gone from ending the test process with SIGPIPE.
            if (open && (revents & POLLOUT) != 0 && !client.out.empty()) {
                ssize_t n = ::send(client.fd, client.out.data(), client.out.size(),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    client.out.erase(client.out.begin(), client.out.begin() + n);
                }
                open = n >= 0 || errno == EAGAIN;
            }
            if (!open) {
                ::close(client.fd);
                client.fd = -1;
            }
        }
        // Removal and accepting wait until here so that the indexes above keep matching the poll
        // list.
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
        if (fds[1].revents != 0) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                Client client;
                client.fd = fd;
                clients.push_back(std::move(client));
            }
        }
    }
    for (Client& client : clients) {
        ::close(client.fd);
    }
}

// Answers every whole request the client has sent; false when the client must be dropped.
bool FakeXServer::handle(Client& client) {
    if (!client.setUp) {
        if (client.in.size() < 12) {
            return true;
        }
        auto pad = [](std::size_t size) {
            return (size + 3) / 4 * 4;
        };
        // Bytes 6 and 8 hold the lengths of the authorization name and data, each padded to four
        // bytes. With 18 and 16 bytes the whole is 12 + 20 + 16 = 48.
        std::size_t size = 12 + pad(u16At(client.in, 6)) + pad(u16At(client.in, 8));
        if (client.in.size() < size) {
            return true;
        }
        if (client.in[0] != (std::endian::native == std::endian::little ? 'l' : 'B')) {
            return false;
        }
        client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(size));
        client.setUp = true;
        std::lock_guard<std::mutex> hold(mutex_);
        client.out.insert(client.out.end(), answers_.setup.begin(), answers_.setup.end());
    }
    while (client.in.size() >= 4) {
        // The length counts four-byte units and includes the header, so 2 means 8 bytes.
        std::size_t size = std::size_t{u16At(client.in, 2)} * 4;
        if (size == 0) {
            return false; // a big request, which this server never offered
        }
        if (client.in.size() < size) {
            return true;
        }
        std::vector<std::uint8_t> request(client.in.begin(),
                                          client.in.begin() + static_cast<std::ptrdiff_t>(size));
        client.in.erase(client.in.begin(), client.in.begin() + static_cast<std::ptrdiff_t>(size));
        // Counted before answering, so the first request is number 1, and requests without a reply
        // count too.
        ++client.sequence;
        auto answer = answerTo(client, request);
        client.out.insert(client.out.end(), answer.begin(), answer.end());
    }
    return true;
}

std::vector<std::uint8_t> FakeXServer::answerTo(Client& client,
                                                const std::vector<std::uint8_t>& request) {
    constexpr std::uint8_t internAtom = 16;
    constexpr std::uint8_t getInputFocus = 43;
    constexpr std::uint8_t queryExtension = 98;
    constexpr std::uint8_t xiSelectEvents = 46;
    constexpr std::uint8_t xiQueryVersion = 47;
    const std::uint16_t sequence = client.sequence;
    const std::uint8_t major = request[0];
    const std::uint8_t minor = request[1];
    // Held for the whole answer, as the test's thread may replace the answers or read the counts
    // meanwhile.
    std::lock_guard<std::mutex> hold(mutex_);
    switch (major) {
    case internAtom:
        // The atom comes from the length of the name: 9 letters give 0x209, and names of equal
        // length share an atom.
        return shortReply(sequence, XBytes().u32(0x200 + u16At(request, 4)));
    case getInputFocus:
        return shortReply(sequence, XBytes().u32(standInRoot), 1);
    case queryExtension: {
        std::string name(request.begin() + 8, request.begin() + 8 + u16At(request, 4));
        bool xinput = name == "XInputExtension";
        return shortReply(sequence,
                          XBytes().u8(xinput ? 1 : 0).u8(xinput ? standInXInputOpcode : 0));
    }
    case standInXInputOpcode:
        ++xinputCounts_[minor];
        switch (minor) {
        case xiSelectEvents:
            // This request has no reply in the protocol.
            return {};
        case xiQueryVersion:
            return shortReply(sequence, XBytes().u16(2).u16(answers_.xinputMinor));
        case xiQueryDevice: {
            auto reply = answers_.devices;
            std::memcpy(reply.data() + 2, &sequence, sizeof sequence);
            return reply;
        }
        case xiGetProperty: {
            // Looked up by device id alone, whichever property is asked for; an unlisted device
            // gets an empty property.
            auto found = answers_.properties.find(u16At(request, 4));
            auto reply =
                found != answers_.properties.end() ? found->second : propertyReply(0, 0, {});
            std::memcpy(reply.data() + 2, &sequence, sizeof sequence);
            return reply;
        }
        default:
            return badRequest(sequence, major, minor);
        }
    default:
        return badRequest(sequence, major, minor);
    }
}

std::vector<std::uint8_t> rawEvent(std::uint16_t type, std::uint16_t source, std::uint32_t detail,
                                   const std::vector<std::uint32_t>& maskWords) {
    // One set bit is one axis. A single mask word of binary 1100 has two, so 1 + 2 * 4 = 9 extra
    // words follow.
    std::size_t axes = 0;
    for (std::uint32_t word : maskWords) {
        axes += static_cast<std::size_t>(std::popcount(word));
    }
    // Each axis that changed: its value and its raw value, eight bytes each.
    std::size_t extraWords = maskWords.size() + axes * 4;
    XBytes bytes = genericHead(type, extraWords);
    bytes
        .u16(2) // the master device
        .u32(0) // time
        .u32(detail)
        .u16(source)
        .u16(static_cast<std::uint16_t>(maskWords.size()))
        .u32(0) // flags
        .zeros(4);
    for (std::uint32_t word : maskWords) {
        bytes.u32(word);
    }
    for (std::size_t axis = 0; axis < axes; ++axis) {
        // The protocol puts all values before all raw values; as the pairs written here are
        // identical, writing them axis by axis gives the same bytes.
        bytes.u32(0).u32(1).u32(0).u32(1);
    }
    return bytes.bytes();
}

std::vector<std::uint8_t> hierarchyChanged() {
    XBytes bytes = genericHead(hierarchyEvent, 0);
    // Lists no devices, hence no extra words; the client has to ask for them again.
    bytes.u16(0).u32(0).u32(1).u16(0).zeros(10);
    return bytes.bytes();
}

} // namespace handpulse::testing
