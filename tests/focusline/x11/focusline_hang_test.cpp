// focusline when its X server takes the connection and then never answers, or freezes part
// way through the conversation, and when every desktop it may ask stays silent: each run still
// ends, with status 0, nothing on standard error and one line, the empty object unless the
// desktop had answered. (The waits themselves are bounded by deadlines of the program's own;
// the tests only bound how long a run may take with a generous limit against hanging.)

#include "process.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_desktop.hpp"
#include "x_session.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using namespace focusline_e2e;

Environment withLeaksOfXlib(Environment env) {
    env["LSAN_OPTIONS"] = "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0";
    return env;
}

// A run with only `display` to ask: the line, without its line feed, once checked.
std::string lineOn(const std::string& display, const Environment& base, const std::string& what) {
    auto env = base;
    env["DISPLAY"] = display;
    env["SWAYSOCK"] = "";
    env["WAYLAND_DISPLAY"] = "";
    auto result = run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_FALSE(result.timedOut) << what;
    EXPECT_TRUE(result.exitedWith(0)) << what << ": status " << result.status;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(result.out.ends_with("\n") && result.out.find('\n') == result.out.size() - 1)
        << what << ": " << result.out;
    return result.out.substr(0, result.out.find('\n'));
}

enum class Transport { unixSocket, tcp };

enum class Behaviour {
    silent,      // takes the connection, reads what comes, never answers
    fullBacklog, // never takes the connection: its queue of waiting connections is full
    halfSetup,   // answers the setup with the head of a success that never comes whole
    slowRefusal, // answers the setup with the head of a refusal whose reason never comes
};

// A stand-in X server at a display number of its own, on a thread of the test.
class StandIn {
public:
    StandIn(Transport transport, Behaviour behaviour) : behaviour_(behaviour) {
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

    ~StandIn() {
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

    const std::string& display() const { return display_; }

private:
    // Connections that are never taken, until a new one cannot even wait to be.
    void fillBacklog(Transport transport) {
        for (int i = 0; i < 4; ++i) {
            int fd = -1;
            if (transport == Transport::unixSocket) {
                fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                reserved_->socketPath().string().copy(address.sun_path,
                                                      sizeof address.sun_path - 1);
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
    std::string answerHead() const {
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

    void serve() {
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

    Behaviour behaviour_;
    std::unique_ptr<ReservedDisplay> reserved_;
    sockaddr_in tcpAddress_{};
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::vector<int> fillers_;
    std::string display_;
    std::thread thread_;
};

struct StandInCase {
    const char* label;
    Transport transport;
    Behaviour behaviour;
};

class ServersThatNeverAnswer : public testing::TestWithParam<StandInCase> {};

TEST_P(ServersThatNeverAnswer, GiveTheEmptyObject) {
    StandIn server(GetParam().transport, GetParam().behaviour);
    // Three runs at once, as a tracker starting the program over and over would have them.
    std::vector<std::thread> runs;
    for (int i = 0; i < 3; ++i) {
        runs.emplace_back([&, i] {
            EXPECT_EQ(lineOn(server.display(), environmentWith({}),
                             GetParam().label + std::string(", run ") + std::to_string(i)),
                      "{}");
        });
    }
    for (auto& thread : runs) {
        thread.join();
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, ServersThatNeverAnswer,
    testing::Values(StandInCase{"a silent Unix socket", Transport::unixSocket, Behaviour::silent},
                    StandInCase{"a Unix socket that takes no connection", Transport::unixSocket,
                                Behaviour::fullBacklog},
                    StandInCase{"half a setup over a Unix socket", Transport::unixSocket,
                                Behaviour::halfSetup},
                    StandInCase{"a refusal without its reason over a Unix socket",
                                Transport::unixSocket, Behaviour::slowRefusal},
                    StandInCase{"a silent TCP listener", Transport::tcp, Behaviour::silent},
                    StandInCase{"a TCP listener that takes no connection", Transport::tcp,
                                Behaviour::fullBacklog},
                    StandInCase{"half a setup over TCP", Transport::tcp, Behaviour::halfSetup}),
    [](const auto& param) {
        std::string name;
        for (char c : std::string(param.param.label)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// The size of the server's connection setup: the first part of every conversation with it.
std::size_t setupBytes(const std::string& display) {
    auto* c = xcb_connect(display.c_str(), nullptr);
    const auto* setup = xcb_get_setup(c);
    std::size_t size = setup != nullptr ? 8 + std::size_t{setup->length} * 4 : 0;
    xcb_disconnect(c);
    return size;
}

// Runs `what(n)` for every `n` of `points` on four threads.
void onFourThreads(const std::vector<std::size_t>& points,
                   const std::function<void(std::size_t)>& what) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (auto at = next++; at < points.size(); at = next++) {
                what(points[at]);
            }
        });
    }
    for (auto& thread : workers) {
        thread.join();
    }
}

// `count` points spread over [from, to), and `to` itself.
std::vector<std::size_t> spread(std::size_t from, std::size_t to, std::size_t count) {
    std::vector<std::size_t> points;
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(from + (to - from) * i / count);
    }
    points.push_back(to);
    return points;
}

// A real desktop whose server freezes (a relay stops passing anything on, and keeps the
// connection open): the frontmost application's active window is untitled, a titled one of
// its own is behind it and one titled in COMPOUND_TEXT (which Xlib decodes, on a connection of
// its own) behind that.
class FrozenServer : public testing::Test {
protected:
    XServer server;
    WindowManager manager{server};
    // In the sanitizer build, the leak checker is told about the memory Xlib abandons when its
    // connection fails inside XOpenDisplay.
    Environment env = withLeaksOfXlib(server.env());
    Windows app{env,
                {"window", wmClass("app", "App"),
                 text("WM_NAME", "COMPOUND_TEXT", "caf\xe9 \x1b-F\xe1"), "window",
                 netName("Titled"), "window", wmClass("app", "App"), "active", "managed"}};

    std::vector<std::size_t> learnConversation(std::string& whole) {
        ProxiedDisplay uncut(server);
        whole = lineOn(uncut.display(), env, "not frozen");
        return uncut.proxy().serverBytesByConnection();
    }
};

// Frozen anywhere before its last byte (in the connection setup, which has a deadline of its
// own, or after it, in XCB's wait for a reply, which only the run's deadline ends), the server
// leaves the run with nothing; frozen after it, it has said everything. (That run goes alone:
// the connections of runs beside it would lengthen the server's list of its clients.)
TEST_F(FrozenServer, AnywhereInTheConversationGivesTheEmptyObjectOrTheWholeLine) {
    std::string whole;
    auto lengths = learnConversation(whole);
    ASSERT_EQ(whole, record("App", "Titled").dump());
    ASSERT_EQ(lengths.size(), 2u) << "XCB's connection, then Xlib's";
    const auto setup = setupBytes(server.display());
    ASSERT_GT(lengths[0], setup);
    {
        ProxiedDisplay frozen(server, lengths[0], 0, Ending::stall);
        EXPECT_EQ(lineOn(frozen.display(), env, "frozen after the last byte"), whole);
    }
    auto points = spread(0, setup, 4);
    auto after = spread(setup, lengths[0], 8);
    points.insert(points.end(), after.begin(), after.end() - 1);
    onFourThreads(points, [&](std::size_t at) {
        ProxiedDisplay frozen(server, at, 0, Ending::stall);
        auto what = "frozen after " + std::to_string(at) + " bytes";
        EXPECT_EQ(lineOn(frozen.display(), env, what), "{}") << what;
    });
}

// Xlib's connection frozen anywhere (the first relayed whole) costs only the title it would
// have decoded, which is not the one that shows.
TEST_F(FrozenServer, WhileXlibConnectsCostsOnlyTheTitleItDecodes) {
    std::string whole;
    auto lengths = learnConversation(whole);
    ASSERT_EQ(lengths.size(), 2u) << "XCB's connection, then Xlib's";
    onFourThreads(spread(0, lengths[1], 10), [&](std::size_t at) {
        ProxiedDisplay frozen(server, at, 1, Ending::stall);
        auto what = "Xlib's connection frozen after " + std::to_string(at) + " bytes";
        EXPECT_EQ(lineOn(frozen.display(), env, what), whole) << what;
    });
}

// Every desktop the program may ask, silent one after the other: sway's socket, the Wayland
// display and the X server all take the connection and never answer. The waits add up, and
// still the run ends with the empty object.
TEST(EverythingSilent, TheRunEndsWithTheEmptyObject) {
    TempDir dir;
    int sway = listenUnix(dir.path() / "sway.sock");
    int wayland = listenUnix(dir.path() / "wayland-0");
    ASSERT_GE(sway, 0);
    ASSERT_GE(wayland, 0);
    StandIn x(Transport::unixSocket, Behaviour::silent);
    auto env = environmentWith({{"SWAYSOCK", (dir.path() / "sway.sock").string()},
                                {"WAYLAND_DISPLAY", (dir.path() / "wayland-0").string()},
                                {"DISPLAY", x.display()}});
    auto result = run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(result.exitedWith(0)) << result.status;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "{}\n");
    ::close(sway);
    ::close(wayland);
}

} // namespace
