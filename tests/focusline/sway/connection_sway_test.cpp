// The GET_TREE exchange against stand-in servers on a private socket, each behaving as sway
// would not: whether the outcome is "no answer" (the next backend is tried), "failed" (the
// empty object) or the tree decides what the program prints.

#include "connection_sway.hpp"
#include "ipc_sway.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace focusline::sway {
namespace {

using namespace std::chrono_literals;
using Outcome = TreeReply::Outcome;

std::string replyOf(std::string_view payload, std::uint32_t type = getTree) {
    std::string bytes("i3-ipc");
    for (auto value : {static_cast<std::uint32_t>(payload.size()), type}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    return bytes + std::string(payload);
}

// What a stand-in server does with the one connection it takes.
struct Script {
    bool accepts = true;
    std::vector<std::string> pieces; // sent one by one, after the request has come
    bool hangsUp = true;             // closes once sent; else keeps the connection open
};

// Serves one connection by `script` on a thread; the request it read is kept.
class StandIn {
public:
    explicit StandIn(Script script)
        : path_(dir_.path() / "sway.sock"), listener_(testsupport::listenUnix(path_)),
          thread_([this, script] { serve(script); }) {}
    ~StandIn() {
        done_ = true;
        thread_.join();
        ::close(listener_);
    }

    const std::filesystem::path& path() const { return path_; }
    const std::string& request() const { return request_; }

private:
    void serve(const Script& script) {
        if (!script.accepts) {
            return;
        }
        int connection = ::accept(listener_, nullptr, nullptr);
        char byte = 0;
        while (request_.size() < headerSize && ::recv(connection, &byte, 1, 0) == 1) {
            request_.push_back(byte);
        }
        for (const auto& piece : script.pieces) {
            testsupport::sendAll(connection, piece.data(), piece.size());
            std::this_thread::sleep_for(1ms);
        }
        while (!script.hangsUp && !done_) {
            std::this_thread::sleep_for(5ms);
        }
        ::close(connection);
    }

    testsupport::TempDir dir_;
    std::filesystem::path path_;
    int listener_;
    std::atomic<bool> done_{false};
    std::string request_;
    std::thread thread_;
};

// A peer that stalls is given a short deadline, which it uses up; every other peer a generous
// one, which it never reaches, so a slow machine cannot turn its ending into a stall.
TreeReply fetchFrom(const StandIn& server, bool stalls = false) {
    return fetchTree(server.path().string(),
                     std::chrono::steady_clock::now() + (stalls ? 300ms : 60s));
}

TEST(FetchTree, ReadsACompleteReplyHoweverItIsCut) {
    const std::string payload = R"({"id": 1, "type": "root", "nodes": []})";
    auto whole = replyOf(payload);
    std::vector<std::string> bytes;
    for (char c : whole) {
        bytes.emplace_back(1, c);
    }
    for (const auto& pieces : {std::vector<std::string>{whole}, bytes}) {
        StandIn server({true, pieces, true});
        auto reply = fetchFrom(server);
        EXPECT_EQ(reply.outcome, Outcome::complete);
        EXPECT_EQ(reply.payload, payload);
        EXPECT_EQ(server.request(), request(getTree));
    }
}

struct Case {
    const char* label;
    Script script;
    Outcome outcome;
};

class Peers : public testing::TestWithParam<Case> {};

TEST_P(Peers, EndAsTheyShould) {
    StandIn server(GetParam().script);
    auto started = std::chrono::steady_clock::now();
    const auto& script = GetParam().script;
    bool stalls = !script.hangsUp || !script.accepts;
    auto reply = fetchFrom(server, stalls);
    EXPECT_EQ(reply.outcome, GetParam().outcome) << GetParam().label;
    EXPECT_EQ(reply.payload, "");
    // A stalling peer is left at the deadline, well before the generous limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

const std::string tree = R"({"id": 1})";

INSTANTIATE_TEST_SUITE_P(
    StandIns, Peers,
    testing::Values(
        Case{"never accepts", {false, {}, false}, Outcome::silent},
        Case{"hangs up at once", {true, {}, true}, Outcome::silent},
        Case{"never answers", {true, {}, false}, Outcome::silent},
        Case{"wrong magic", {true, {"i3-IPC" + replyOf(tree).substr(6)}, true}, Outcome::failed},
        Case{"another reply type", {true, {replyOf(tree, 1)}, true}, Outcome::failed},
        Case{"cut in the header", {true, {replyOf(tree).substr(0, 9)}, true}, Outcome::failed},
        Case{"cut in the payload", {true, {replyOf(tree).substr(0, 20)}, true}, Outcome::failed},
        Case{"stalls in the payload",
             {true, {replyOf(tree).substr(0, 20)}, false},
             Outcome::failed}),
    [](const auto& param) {
        std::string name;
        for (char c : std::string(param.param.label)) {
            name += c == ' ' ? '_' : c;
        }
        return name;
    });

TEST(FetchTree, FindsNoPeerWhereNoSocketIs) {
    testsupport::TempDir dir;
    auto soon = std::chrono::steady_clock::now() + 300ms;
    EXPECT_EQ(fetchTree((dir.path() / "none").string(), soon).outcome, Outcome::silent);
    EXPECT_EQ(fetchTree("", soon).outcome, Outcome::silent);
    EXPECT_EQ(fetchTree(std::string(200, 'x'), soon).outcome, Outcome::silent);
}

} // namespace
} // namespace focusline::sway
