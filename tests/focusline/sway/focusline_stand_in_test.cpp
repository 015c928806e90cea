// focusline against stand-ins for sway's IPC and for a wlroots compositor that send what no
// real one does: replies of hundreds of thousands of nodes, nested past reason, strings no JSON
// parser takes, pids that are no process ids, replies that trickle, stall or never end, and
// toplevels without end. Each run still ends with status 0, nothing on standard error and one
// line, and a bad value costs only itself.

#include "case_name.hpp"
#include "process.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"
#include "x_desktop.hpp"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace testsupport;
using nlohmann::ordered_json;

// The run's line, checked: status 0, nothing on standard error, exactly one line, of the form
// every line has.
std::string lineOf(const Environment& changes, const std::string& what) {
    auto env = environmentWith(changes);
    env["DISPLAY"] = "";
    auto result = run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_FALSE(result.timedOut) << what;
    EXPECT_TRUE(result.exitedWith(0)) << what << ": status " << result.status;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_TRUE(result.out.ends_with("\n") && result.out.find('\n') == result.out.size() - 1)
        << what << ": " << result.out.substr(0, 200);
    auto line = result.out.substr(0, result.out.find('\n'));
    EXPECT_TRUE(focusline_e2e::emptyObjectOrRecord(line)) << what << ": " << line;
    return line;
}

std::string recordLine(const std::string& name, const std::string& path, const std::string& title) {
    return ordered_json{{"name", name}, {"path", path}, {"title", title}}.dump();
}

// A socket on a thread of the test that serves each connection in turn, as `serve` says, until
// the client goes or the object does.
class StandInServer {
public:
    using Serve = std::function<void(int connection, const std::atomic<bool>& stopping)>;

    StandInServer(std::filesystem::path path, Serve serve)
        : path_(std::move(path)), listener_(listenUnix(path_)), serve_(std::move(serve)) {
        if (listener_ < 0) {
            throw std::runtime_error("cannot listen at " + path_.string());
        }
        thread_ = std::thread([this] {
            for (;;) {
                pollfd entry{listener_, POLLIN, 0};
                if (stopping_ || ::poll(&entry, 1, 20) < 0) {
                    return;
                }
                if (entry.revents == 0) {
                    continue;
                }
                int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    serve_(connection, stopping_);
                    ::close(connection);
                }
            }
        });
    }
    ~StandInServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int listener_;
    Serve serve_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Whether the peer has hung up (or `stopping` says the test is done), waiting `wait` for it.
bool gone(int connection, const std::atomic<bool>& stopping, std::chrono::milliseconds wait) {
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) > 0) {
        char byte = 0;
        return ::recv(connection, &byte, 1, MSG_DONTWAIT) == 0 || stopping;
    }
    return stopping;
}

void awaitHangUp(int connection, const std::atomic<bool>& stopping) {
    while (!gone(connection, stopping, 20ms)) {
    }
}

// ---- sway's IPC ----

std::string littleEndian(std::uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes;
}

std::string swayReply(std::string_view payload) {
    return "i3-ipc" + littleEndian(static_cast<std::uint32_t>(payload.size())) + littleEndian(4) +
           std::string(payload);
}

// How a stand-in sway sends its reply once it has read the request.
struct Delivery {
    std::size_t piece = 0;                     // bytes at a time, 5 ms apart; 0: all at once
    std::size_t stopAfter = std::string::npos; // then sends nothing more, the connection open
    bool floodAfter = false;                   // then sends bytes without end
};

StandInServer::Serve swayServing(std::string reply, Delivery delivery) {
    return [reply = std::move(reply), delivery](int connection, const std::atomic<bool>& stop) {
        std::string request;
        char byte = 0;
        while (request.size() < 14 && ::recv(connection, &byte, 1, 0) == 1) {
            request.push_back(byte);
        }
        const auto length = std::min(delivery.stopAfter, reply.size());
        const auto piece = delivery.piece == 0 ? length : delivery.piece;
        for (std::size_t at = 0; at < length; at += piece) {
            if (!sendAll(connection, reply.data() + at, std::min(piece, length - at)) ||
                (delivery.piece != 0 && gone(connection, stop, 5ms))) {
                return;
            }
        }
        const std::string flood(65536, ' ');
        while (delivery.floodAfter && sendAll(connection, flood.data(), flood.size()) && !stop) {
        }
        awaitHangUp(connection, stop);
    };
}

// The process of the test itself stands for the views' application: its executable is the
// path a view of this pid gives.
const std::string ownPid = std::to_string(::getpid());

std::string ownPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// A view, as JSON text with `members` after its id.
std::string view(int id, const std::string& members) {
    return R"({"id":)" + std::to_string(id) + "," + members + "}";
}

const std::string frontView = view(2, R"("pid":)" + ownPid +
                                          R"(,"app_id":"org.example.app","name":"Front",)"
                                          R"("visible":true,"focused":true)");

// A tree whose root holds `children` (JSON text of nodes) in its nodes.
std::string treeOf(const std::string& children) {
    return R"({"id":1,"type":"root","nodes":[)" + children + "]}";
}

struct ReplyCase {
    const char* label;
    std::function<std::string()> payload;
    std::function<std::string()> line; // the line the run gives
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.label;
}

const auto frontRecord = [] {
    return recordLine("org.example.app", ownPath(), "Front");
};
const auto empty = [] {
    return std::string("{}");
};

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// The size of a large reply whose good values must come through: `bytes`, or in a build that
// reads more slowly a share of it (the build says).
constexpr std::size_t large(std::size_t bytes) {
    return bytes / LARGE_REPLY_DIVISOR;
}

class HugeAndHostileReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(HugeAndHostileReplies, GiveWhatTheirGoodValuesSay) {
    TempDir dir;
    StandInServer sway(dir.path() / "sway.sock",
                       swayServing(swayReply(GetParam().payload()), Delivery{}));
    EXPECT_EQ(
        lineOf({{"SWAYSOCK", sway.path().string()}, {"WAYLAND_DISPLAY", ""}}, GetParam().label),
        GetParam().line());
}

std::string deep(std::size_t levels, const std::string& inside) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) {
        text += R"({"id":)" + std::to_string(100 + i) + R"(,"nodes":[)";
    }
    text += inside;
    for (std::size_t i = 0; i < levels; ++i) {
        text += "]}";
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Sway, HugeAndHostileReplies,
    testing::Values(
        ReplyCase{"empty nodes by the ten thousand around the focused view",
                  [] {
                      auto nodes = repeated("{},", large(std::size_t{1} << 19));
                      return treeOf(nodes + frontView + "," + nodes + "{}");
                  },
                  frontRecord},
        ReplyCase{"containers that hold nothing, by the ten thousand",
                  [] {
                      return treeOf(repeated(R"({"nodes":[{"nodes":[]}]},)", large(1 << 20)) +
                                    frontView);
                  },
                  frontRecord},
        ReplyCase{"the focused view thousands of containers deep",
                  [] { return treeOf(deep(large(30000), frontView)); }, frontRecord},
        ReplyCase{"nesting deeper than any tree is read",
                  [] {
                      return treeOf(frontView + R"(,{"marks":)" + std::string(300000, '[') +
                                    std::string(300000, ']') + "}");
                  },
                  empty},
        ReplyCase{"more views than any tree has",
                  [] { return treeOf(frontView + repeated(R"(,{"pid":1})", 300000 * 10)); }, empty},
        ReplyCase{"focus entries by the ten thousand",
                  [] {
                      return R"({"id":1,"nodes":[)" + frontView + R"(],"focus":[)" +
                             repeated("9,", large(500000)) + "2]}";
                  },
                  frontRecord},
        ReplyCase{"lone surrogates, bad escapes and raw controls in other views",
                  [] {
                      return treeOf(view(3, R"("pid":7,"name":"\ud800\x\u12","app_id":"a\udc00",)"
                                            R"("visible":true)") +
                                    "," + frontView + "," +
                                    view(4, "\"pid\":8,\"name\":\"raw\x01\x1f\x0a\0 controls\""s) +
                                    "," +
                                    view(5, R"("pid":9,"shell":"xwayland","window_properties":)"
                                            R"({"class":"\uDFFF"},"name":"\ud83d")"));
                  },
                  frontRecord},
        ReplyCase{"bad escapes and raw controls in the focused view's own values",
                  [] {
                      return treeOf(view(2, "\"pid\":" + ownPid +
                                                ",\"app_id\":\"app\\ud800\",\"name\":"
                                                "\"F\\x\x01ront\\udc00\",\"visible\":true,"
                                                "\"focused\":true"));
                  },
                  [] {
                      return recordLine("app\xef\xbf\xbd", ownPath(),
                                        "F\xef\xbf\xbd\x01ront\xef\xbf\xbd");
                  }},
        ReplyCase{"a focused view whose pid is beyond 32 bits",
                  [] {
                      return treeOf(view(2, R"("pid":1099511627776,"app_id":"org.example.app",)"
                                            R"("name":"Front","visible":true,"focused":true)"));
                  },
                  [] {
                      return recordLine("org.example.app", "", "Front");
                  }},
        ReplyCase{"a focused view whose pid is text",
                  [] {
                      return treeOf(view(2, R"("pid":")" + ownPid +
                                                R"(","app_id":"org.example.app",)"
                                                R"("name":"Front","visible":true,"focused":true)"));
                  },
                  [] {
                      return recordLine("org.example.app", "", "Front");
                  }},
        ReplyCase{"an untitled focused view titled by another view of its pid beyond 32 bits",
                  [] {
                      return treeOf(
                          view(2, R"("pid":-1099511627776,"app_id":"org.example.app",)"
                                  R"("visible":true,"focused":true)") +
                          "," + view(3, R"("pid":-1,"name":"No","visible":true)") + "," +
                          view(4, R"("pid":-1099511627776,"name":"Same pid","visible":true)"));
                  },
                  [] {
                      return recordLine("org.example.app", "", "Same pid");
                  }}),
    testsupport::LabelName{});

struct PeerCase {
    const char* label;
    std::string reply;
    Delivery delivery;
    bool answers; // the whole tree arrives
};

void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.label;
}

class SwayPeers : public testing::TestWithParam<PeerCase> {};

// A peer that answers and then lets the reply down (too slowly, cut short, announcing more
// than it may) gives the empty object once its deadline passes; one that sends the whole reply,
// in whatever pieces or with whatever after it, gives the tree's answer.
TEST_P(SwayPeers, EndWithinTheirDeadline) {
    TempDir dir;
    StandInServer sway(dir.path() / "sway.sock",
                       swayServing(GetParam().reply, GetParam().delivery));
    EXPECT_EQ(
        lineOf({{"SWAYSOCK", sway.path().string()}, {"WAYLAND_DISPLAY", ""}}, GetParam().label),
        GetParam().answers ? frontRecord() : "{}");
}

const std::string smallTree = swayReply(treeOf(frontView));

INSTANTIATE_TEST_SUITE_P(
    Sway, SwayPeers,
    testing::Values(
        PeerCase{
            "a reply a byte at a time, too slow", smallTree, {1, std::string::npos, false}, false},
        PeerCase{"a reply that stops half way", smallTree, {0, smallTree.size() / 2, false}, false},
        PeerCase{"a reply that stops in its header", smallTree, {0, 9, false}, false},
        PeerCase{"a reply announcing more than any tree",
                 "i3-ipc" + littleEndian((32u << 20) + 1) + littleEndian(4) + "{}",
                 {},
                 false},
        PeerCase{
            "a reply followed by bytes without end", smallTree, {0, std::string::npos, true}, true},
        PeerCase{"a reply in pieces of 64 KiB",
                 swayReply(treeOf(repeated("{},", 60000) + frontView)),
                 {65536, std::string::npos, false},
                 true}),
    testsupport::LabelName{});

// ---- a wlroots compositor, in the Wayland wire format ----

std::string word(std::uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string padded(std::string bytes) {
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    return bytes;
}

std::string stringArgument(std::string_view text) {
    return word(static_cast<std::uint32_t>(text.size() + 1)) + padded(std::string(text) + '\0');
}

std::string arrayArgument(const std::vector<std::uint32_t>& values) {
    std::string bytes;
    for (auto value : values) {
        bytes += word(value);
    }
    return word(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

std::string message(std::uint32_t object, std::uint16_t opcode, const std::string& arguments) {
    return word(object) + word(static_cast<std::uint32_t>((8 + arguments.size()) << 16 | opcode)) +
           arguments;
}

constexpr std::uint32_t displayObject = 1;
constexpr std::uint32_t firstServerObject = 0xFF000000;

// One toplevel's announcement and initial details, as the manager `manager` sends them.
std::string toplevel(std::uint32_t manager, std::uint32_t handle, const std::string& appId,
                     const std::string& title, bool activated) {
    return message(manager, 0, word(handle)) + message(handle, 1, stringArgument(appId)) +
           message(handle, 0, stringArgument(title)) +
           message(handle, 4,
                   arrayArgument(activated ? std::vector<std::uint32_t>{2}
                                           : std::vector<std::uint32_t>{})) +
           message(handle, 5, "");
}

enum class Compositor {
    flood,      // once bound, the manager lists toplevels without end, the first activated
    titleFlood, // once bound, one toplevel gets new titles without end, and never a done
    stall,      // once bound, the manager sends half a message and nothing more
};

// Speaks just enough of the protocol: it offers the foreign-toplevel manager, answers sync
// requests until the manager is bound, then behaves as `kind` says. How many toplevels it sent
// goes to `sent`.
StandInServer::Serve compositorServing(Compositor kind, std::atomic<std::size_t>& sent) {
    return [kind, &sent](int connection, const std::atomic<bool>& stop) {
        ::fcntl(connection, F_SETFL, O_NONBLOCK);
        std::string in;
        std::string out;
        std::uint32_t registry = 0;
        std::uint32_t manager = 0;
        std::uint32_t next = firstServerObject;
        bool stalled = false;
        for (;;) {
            if (manager != 0 && out.size() < 65536 && !stalled) {
                if (kind == Compositor::flood) {
                    for (int i = 0; i < 100; ++i, ++next, ++sent) {
                        out += next == firstServerObject
                                   ? toplevel(manager, next, "org.example.front", "Front", true)
                                   : toplevel(manager, next, "org.example.flood",
                                              "Flood " + std::to_string(next), false);
                    }
                } else if (kind == Compositor::titleFlood) {
                    if (next == firstServerObject) {
                        out += message(manager, 0, word(next++));
                        ++sent;
                    }
                    for (int i = 0; i < 100; ++i) {
                        out += message(firstServerObject, 0, stringArgument("Again and again"));
                    }
                } else {
                    auto announced = toplevel(manager, next++, "org.example.front", "Front", true);
                    out += announced.substr(0, announced.size() / 2);
                    ++sent;
                    stalled = true;
                }
            }
            pollfd entry{connection, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
            if (stop || ::poll(&entry, 1, 20) < 0) {
                return;
            }
            if ((entry.revents & POLLOUT) != 0) {
                auto n = ::send(connection, out.data(), out.size(), MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN) {
                    return;
                }
                out.erase(0, n > 0 ? static_cast<std::size_t>(n) : 0);
            }
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[4096];
            auto n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            in.append(buffer, static_cast<std::size_t>(n));
            while (in.size() >= 8) {
                std::uint32_t object = 0;
                std::uint32_t header = 0;
                std::memcpy(&object, in.data(), 4);
                std::memcpy(&header, in.data() + 4, 4);
                const std::size_t size = header >> 16;
                const auto opcode = header & 0xFFFF;
                if (size < 8 || in.size() < size) {
                    break;
                }
                auto last = [&] {
                    std::uint32_t value = 0;
                    std::memcpy(&value, in.data() + size - 4, 4);
                    return value;
                };
                if (object == displayObject && opcode == 1) { // get_registry
                    registry = last();
                    out += message(registry, 0,
                                   word(1) + stringArgument("zwlr_foreign_toplevel_manager_v1") +
                                       word(3));
                } else if (object == displayObject && opcode == 0 && manager == 0) { // sync
                    out += message(last(), 0, word(0)) + message(displayObject, 1, word(last()));
                } else if (object == registry && opcode == 0) { // the registry's bind
                    manager = last();
                }
                in.erase(0, size);
            }
        }
    };
}

struct CompositorCase {
    const char* label;
    Compositor kind;
    std::string line;
};

void PrintTo(const CompositorCase& c, std::ostream* out) {
    *out << c.label;
}

class Compositors : public testing::TestWithParam<CompositorCase> {};

TEST_P(Compositors, EndWithinTheirDeadline) {
    TempDir dir;
    std::atomic<std::size_t> sent{0};
    StandInServer compositor(dir.path() / "wayland-0", compositorServing(GetParam().kind, sent));
    EXPECT_EQ(lineOf({{"SWAYSOCK", ""}, {"WAYLAND_DISPLAY", compositor.path().string()}},
                     GetParam().label),
              GetParam().line);
    if (GetParam().kind == Compositor::flood) {
        // The reading ended once the list was full: what the compositor sent beyond it fits in
        // the socket's buffers.
        EXPECT_LT(sent.load(), 20000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Wayland, Compositors,
    testing::Values(CompositorCase{"toplevels without end", Compositor::flood,
                                   recordLine("org.example.front", "", "Front")},
                    CompositorCase{"titles without end for a toplevel never done",
                                   Compositor::titleFlood, "{}"},
                    CompositorCase{"half a message, then silence", Compositor::stall, "{}"}),
    testsupport::LabelName{});

} // namespace
