/*
 * Relays X connections between clients and a real server on one background thread and records the
 * client side of the traffic. The constructor opens the listening socket and the wake pipe before
 * the thread starts; relay() then owns each client/server pair until one side closes or shutdown
 * begins. The recorded bytes and the count of ended connections cross to the caller's thread under
 * one mutex.
 */
#include "x_recorder.hpp"

#include "socket_proxy.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace focusline_e2e {
namespace {

const std::filesystem::path socketFolder = "/tmp/.X11-unix";

} // namespace

// A display of ":7" drops its colon and becomes socket X7 in the socket folder.
RecordingDisplay::RecordingDisplay(const std::string& serverDisplay)
    : server_(socketFolder / ("X" + serverDisplay.substr(1))) {
    listener_ = testsupport::listenUnix(reserved_.socketPath());
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on " + reserved_.socketPath().string());
    }
    thread_ = std::thread([this] { relay(); });
}

RecordingDisplay::~RecordingDisplay() {
    // poll() sees this byte and relay() leaves its loop; the descriptors are closed only after the
    // join, when the thread no longer uses them.
    char stop = 's';
    [[maybe_unused]] auto written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string RecordingDisplay::sent() const {
    std::lock_guard guard(mutex_);
    return sent_;
}

std::size_t RecordingDisplay::ended() const {
    std::lock_guard guard(mutex_);
    return ended_;
}

void RecordingDisplay::relay() {
    std::vector<std::pair<int, int>> links; // client, server
    for (;;) {
        // Rebuilt each pass: slots 0 and 1 are fixed, so pair i sits at 2 + 2i and 3 + 2i.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (auto [client, server] : links) {
            fds.push_back({client, POLLIN, 0});
            fds.push_back({server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            auto& [client, server] = links[i];
            char buffer[65536];
            bool open = true;
            if (fds[2 + 2 * i].revents != 0) {
                auto n = ::recv(client, buffer, sizeof buffer, 0);
                open = n > 0 && testsupport::sendAll(server, buffer, static_cast<std::size_t>(n));
                if (n > 0) {
                    // Recorded before the pair can be counted as ended, so ended() never runs
                    // ahead of sent().
                    std::lock_guard guard(mutex_);
                    sent_.append(buffer, static_cast<std::size_t>(n));
                }
            }
            if (open && fds[3 + 2 * i].revents != 0) {
                auto n = ::recv(server, buffer, sizeof buffer, 0);
                open = n > 0 && testsupport::sendAll(client, buffer, static_cast<std::size_t>(n));
            }
            if (!open) {
                ::close(client);
                ::close(server);
                client = -1;
                std::lock_guard guard(mutex_);
                ++ended_;
            }
        }
        std::erase_if(links, [](const auto& link) { return link.first < 0; });
        // Accepted last, as a pair added sooner would have no slots in this pass's fds.
        if (fds[1].revents != 0) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            int server = client >= 0 ? testsupport::connectUnix(server_) : -1;
            if (server >= 0) {
                links.emplace_back(client, server);
            } else if (client >= 0) {
                ::close(client);
            }
        }
    }
    for (auto [client, server] : links) {
        ::close(client);
        ::close(server);
    }
}

} // namespace focusline_e2e
