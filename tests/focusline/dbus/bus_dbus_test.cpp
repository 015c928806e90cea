// focusline's session bus end to end: the own client and sd-bus against a private dbus-daemon
// (each address form, calls both ways between the two clients, a process whose uid the bus
// sees differently), and the own client against stand-ins that behave as no bus does, each of
// which must end the exchange with no answer, within the time given.

#include "address_dbus.hpp"
#include "bus_dbus.hpp"
#include "captured_dbus.hpp"
#include "case_name.hpp"
#include "message_dbus.hpp"
#include "process.hpp"
#include "socket_proxy.hpp"
#include "temp_dir.hpp"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace focusline::dbus {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::Child;

Target busDriver(const char* member) {
    return {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", member};
}

// Every address byte escaped: the client must undo all of it.
std::string escapedAll(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        out += {'%', digits[byte >> 4], digits[byte & 0xF]};
    }
    return out;
}

// A dbus-daemon of the test's own, listening on a socket file and on an abstract socket.
class PrivateBus {
public:
    PrivateBus()
        : abstract_("focusline-dbus-test-" + std::to_string(::getpid()) + "-" +
                    std::to_string(++count_)) {
        auto config = dir_.path() / "bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path="
                              << socket().string() << "</listen><listen>unix:abstract=" << abstract_
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "<allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        testsupport::Streams streams;
        streams.pipeStderr = false;
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                                     "--print-address=1"},
            testsupport::environmentWith({}), streams);
        auto printed = daemon_->readLine(60s);
        if (!printed) {
            throw std::runtime_error("dbus-daemon did not start");
        }
        printed_ = *printed;
    }

    std::filesystem::path socket() const { return dir_.path() / "bus"; }
    const std::string& abstractName() const { return abstract_; }
    // All its addresses, each with the bus's id, as the daemon prints them.
    const std::string& printed() const { return printed_; }
    std::string path() const { return "unix:path=" + socket().string(); }
    // Through systemd-stdio-bridge, which relays its standard streams to the bus: an address
    // only the library speaks.
    std::string bridged() const {
        return "unixexec:path=" + escaped(STDIO_BRIDGE_PATH) +
               ",argv1=" + escaped("--bus-path=" + path());
    }

private:
    static inline int count_ = 0;
    testsupport::TempDir dir_;
    std::string abstract_;
    std::unique_ptr<Child> daemon_;
    std::string printed_;
};

bool loaded(std::string_view library) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(library) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const Reply& settle(Bus& bus, std::size_t call, Deadline deadline) {
    bus.runUntil([&] { return bus.reply(call).state != Reply::State::awaited; }, deadline);
    return bus.reply(call);
}

// What every client must do on a real bus: be greeted, make calls and read their values, and
// fail at once on a name nobody owns (nothing is started on demand).
void converse(Bus& bus) {
    const auto deadline = Clock::now() + 30s;
    auto me = bus.uniqueName(deadline);
    ASSERT_TRUE(me);
    EXPECT_TRUE(me->starts_with(":")) << *me;

    auto id = bus.call(busDriver("GetId"), {});
    auto names = bus.call(busDriver("ListNames"), {});
    auto owned = bus.call(busDriver("NameHasOwner"), {"org.freedesktop.DBus"});
    auto uid = bus.call(busDriver("GetConnectionUnixUser"), {*me});
    const Target nobody{"org.example.Nobody", "/", "org.example.Nobody", "Anything"};
    auto absent = bus.call(nobody, {});
    for (auto call : {id, names, owned, uid, absent}) {
        ASSERT_TRUE(call);
    }
    const auto& idReply = settle(bus, *id, deadline);
    ASSERT_EQ(idReply.state, Reply::State::returned);
    ASSERT_EQ(idReply.fields.size(), 1u);
    EXPECT_EQ(std::get<std::string>(idReply.fields[0]).size(), 32u);
    EXPECT_EQ(settle(bus, *names, deadline).fields, Fields{OtherField{}});
    EXPECT_EQ(settle(bus, *owned, deadline).fields, Fields{true});
    EXPECT_EQ(settle(bus, *uid, deadline).fields, Fields{static_cast<std::int64_t>(::geteuid())});
    EXPECT_EQ(settle(bus, *absent, deadline).state, Reply::State::failed);
}

TEST(Bus, SpeaksToARealBusAtEveryAddressForm) {
    PrivateBus bus;
    const std::pair<const char*, std::string> addresses[] = {
        {"a socket file", bus.path()},
        {"an abstract socket", "unix:abstract=" + bus.abstractName()},
        {"the daemon's own list, with the bus's ids", bus.printed()},
        {"a socket file escaped byte by byte", "unix:path=" + escapedAll(bus.socket().string())},
        {"a list whose first socket is gone",
         "unix:path=" + (bus.socket().parent_path() / "gone").string() + ";" + bus.path()},
        {"an address only the library speaks", bus.bridged()},
    };
    for (const auto& [label, address] : addresses) {
        SCOPED_TRACE(label);
        auto client = Bus::at(address);
        ASSERT_TRUE(client);
        converse(*client);
    }
}

// libsystemd is loaded only where the own client cannot go.
TEST(Bus, LoadsTheLibraryOnlyForAnAddressTheOwnClientDoesNotSpeak) {
    if (loaded("libsystemd")) {
        GTEST_SKIP() << "an earlier test of this process loaded libsystemd (ctest runs each alone)";
    }
    PrivateBus bus;
    for (const auto& address : {bus.path(), "unix:abstract=" + bus.abstractName()}) {
        auto client = Bus::at(address);
        ASSERT_TRUE(client);
        converse(*client);
    }
    EXPECT_FALSE(Bus::at("unix:path=" + (bus.socket().parent_path() / "gone").string()));
    EXPECT_FALSE(loaded("libsystemd"));
    auto bridged = Bus::at(bus.bridged());
    ASSERT_TRUE(bridged);
    EXPECT_TRUE(loaded("libsystemd"));
}

TEST(Bus, NoBusIsNamedWhereNoSocketListens) {
    testsupport::TempDir dir;
    const std::string addresses[] = {
        "unix:path=" + (dir.path() / "none").string(), "unix:abstract=focusline-none",
        "unix:path=" + std::string(200, 'x'), "unix:path=/a;unix:path=/b"};
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(Bus::at(address));
    }
}

// Runs both connections in turns until `done` holds.
bool together(Bus& a, Bus& b, const std::function<bool()>& done) {
    const auto end = Clock::now() + 30s;
    while (!done() && Clock::now() < end) {
        a.runUntil(done, Clock::now() + 10ms);
        b.runUntil(done, Clock::now() + 10ms);
    }
    return done();
}

// As KWin's script does: a call to this connection's unique name, which it answers with an
// empty return, keeping the first call's values; a call to anything else is refused with an
// error. Each client calls the other, the own client and the library alike.
TEST(Bus, AnswersTheCallItAwaitsAndRefusesOthers) {
    PrivateBus bus;
    const char* path = "/org/example/Answer";
    const char* interface = "org.example.Answer";
    const std::vector<std::string> args{
        "focusline-1-2", "1", "A t\xC3\xAEtle", "org.example.app", "", "4242", "0"};
    Fields expected;
    for (const auto& arg : args) {
        expected.emplace_back(arg);
    }
    const std::pair<std::string, std::string> pairs[] = {
        {bus.path(), bus.path()},
        {bus.path(), bus.bridged()},
        {bus.bridged(), bus.path()},
    };
    for (const auto& [answering, calling] : pairs) {
        SCOPED_TRACE(answering + " called by " + calling);
        auto a = Bus::at(answering);
        auto b = Bus::at(calling);
        ASSERT_TRUE(a && b);
        auto name = a->uniqueName(Clock::now() + 30s);
        ASSERT_TRUE(name);
        a->accept(path, interface, "Window");
        const Target elsewhere{name->c_str(), path, interface, "Other"};
        const Target awaited{name->c_str(), path, interface, "Window"};
        auto refused = b->call(elsewhere, {"x"});
        auto first = b->call(awaited, args);
        auto second = b->call(awaited, {"another", "answer"});
        ASSERT_TRUE(refused && first && second);
        ASSERT_TRUE(together(*a, *b, [&] {
            return b->reply(*second).state != Reply::State::awaited &&
                   b->reply(*refused).state != Reply::State::awaited;
        }));
        EXPECT_EQ(b->reply(*refused).state, Reply::State::failed);
        EXPECT_EQ(b->reply(*first).state, Reply::State::returned);
        EXPECT_EQ(b->reply(*first).fields, Fields{});
        EXPECT_EQ(b->reply(*second).state, Reply::State::returned);
        ASSERT_TRUE(a->accepted());
        EXPECT_EQ(*a->accepted(), expected);
    }
}

// Inside a user namespace the process's uid is not the one the bus sees on the socket: the
// greeting leaves the identity to the socket's credentials, so the bus takes it all the same.
TEST(Bus, IsGreetedWhereTheProcessSeesAnotherUid) {
    PrivateBus bus;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const auto outer = ::geteuid();
        const auto inner = outer == 1000 ? 2000 : 1000;
        char verdict = 's'; // no user namespace here: skipped
        if (::unshare(CLONE_NEWUSER) == 0) {
            std::ofstream("/proc/self/uid_map") << inner << " " << outer << " 1\n" << std::flush;
            verdict = ::getuid() == static_cast<uid_t>(inner) ? 'n' : 's';
            if (verdict == 'n') {
                auto client = Bus::at(bus.path());
                if (client && client->uniqueName(Clock::now() + 30s)) {
                    verdict = 'y';
                }
            }
        }
        [[maybe_unused]] auto written = ::write(ready[1], &verdict, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    char verdict = 0;
    [[maybe_unused]] auto got = ::read(ready[0], &verdict, 1);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (verdict == 's') {
        GTEST_SKIP() << "no user namespace with another uid can be made here";
    }
    EXPECT_EQ(verdict, 'y');
}

// ---- stand-ins ----

using testsupport::fromHex;

const std::string guid = "be8bc460e35d7a3f741a149c6b37055a";
const std::string accepted = "DATA\r\nOK " + guid + "\r\n";

// What a stand-in does with the one connection it takes: it waits for the greeting, then sends
// `pieces` one by one, then `flood` again and again until the client is gone; then it hangs up
// at once when `hangsUp`, else keeps reading what the client sends until the client hangs up.
struct Script {
    std::vector<std::string> pieces;
    bool hangsUp = false;
    std::string flood = {};
};

class StandIn {
public:
    explicit StandIn(Script script)
        : path_(dir_.path() / "bus"), listener_(testsupport::listenUnix(path_)),
          thread_([this, script] { serve(script); }) {}
    ~StandIn() {
        done_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string address() const { return "unix:path=" + path_.string(); }
    // What the client has sent so far.
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    // False once the client has hung up, or the stand-in is done.
    bool readSome(int connection) {
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, 10) <= 0) {
            return !done_;
        }
        char buffer[4096];
        auto count = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0) {
            return false;
        }
        std::lock_guard lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    void serve(const Script& script) {
        pollfd entry{listener_, POLLIN, 0};
        while (!done_ && ::poll(&entry, 1, 10) <= 0) {
        }
        if (done_) {
            return;
        }
        int connection = ::accept(listener_, nullptr, nullptr);
        while (received().size() < greeting.size() && readSome(connection)) {
        }
        for (const auto& piece : script.pieces) {
            testsupport::sendAll(connection, piece.data(), piece.size());
            std::this_thread::sleep_for(1ms);
        }
        while (!script.flood.empty() && !done_ &&
               testsupport::sendAll(connection, script.flood.data(), script.flood.size())) {
        }
        while (!script.hangsUp && readSome(connection)) {
        }
        ::close(connection);
    }

    testsupport::TempDir dir_;
    std::filesystem::path path_;
    int listener_;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

std::vector<std::string> bytewise(const std::string& whole) {
    std::vector<std::string> pieces;
    for (char c : whole) {
        pieces.emplace_back(1, c);
    }
    return pieces;
}

const Target extension{"org.desktop_probes.Focusline", "/org/desktop_probes/Focusline",
                       "org.desktop_probes.Focusline", "FocusedWindow"};

TEST(StandIns, AnAnswerInOnePieceOrByteByByteIsReadTheSame) {
    const std::string whole = accepted + helloReply + extensionReply;
    for (const auto& pieces : {std::vector<std::string>{whole}, bytewise(whole)}) {
        StandIn server({pieces});
        auto bus = Bus::at(server.address() + ",guid=" + guid);
        ASSERT_TRUE(bus);
        auto call = bus->call(extension, {});
        ASSERT_TRUE(call);
        const auto& reply = settle(*bus, *call, Clock::now() + 30s);
        EXPECT_EQ(reply.state, Reply::State::returned);
        EXPECT_EQ(reply.fields,
                  (Fields{true, std::string("A native window"), std::string("org.example.bench"),
                          std::int64_t{26667}, false}));
        EXPECT_EQ(bus->uniqueName(Clock::now()), ":1.4921");
    }
}

// The greeting, Hello and the call leave in one write, before the bus has said a word.
TEST(StandIns, TheGreetingHelloAndTheFirstCallGoOutTogether) {
    StandIn server(Script{});
    {
        auto bus = Bus::at(server.address());
        ASSERT_TRUE(bus);
        ASSERT_TRUE(bus->call(extension, {}));
        EXPECT_FALSE(bus->runUntil([] { return false; }, Clock::now() + 300ms));
    }
    // Read once the client has hung up.
    std::this_thread::sleep_for(50ms);
    auto sent = server.received();
    ASSERT_TRUE(sent.starts_with(greeting));
    sent.erase(0, greeting.size());
    auto hello = messageLength(sent);
    ASSERT_TRUE(hello);
    auto first = readMessage(sent.substr(0, *hello));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->member, "Hello");
    EXPECT_EQ(first->serial, 1u);
    auto second = readMessage(sent.substr(*hello));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->member, "FocusedWindow");
    EXPECT_EQ(second->destination, "org.desktop_probes.Focusline");
    EXPECT_EQ(second->flags & noAutoStart, noAutoStart);
}

// A call to this connection, answered through the stand-in: the awaited one with an empty
// return, another with an error; the stand-in receives both answers.
TEST(StandIns, CallsToTheConnectionAreAnswered) {
    const CallTarget window{":1.4921", "/p", "org.example.I", "Window"};
    const CallTarget other{":1.4921", "/p", "org.example.I", "Other"};
    auto awaited = methodCall(40, window, {"a", "b"}, 0);
    auto refused = methodCall(41, other, {}, 0);
    ASSERT_TRUE(awaited && refused);
    StandIn server({{accepted + helloReply + *refused + *awaited}});
    {
        auto bus = Bus::at(server.address());
        ASSERT_TRUE(bus);
        bus->accept("/p", "org.example.I", "Window");
        EXPECT_TRUE(bus->runUntil([&] { return bus->accepted().has_value(); }, Clock::now() + 30s));
        EXPECT_EQ(*bus->accepted(), (Fields{std::string("a"), std::string("b")}));
        bus->runUntil([] { return false; }, Clock::now() + 100ms);
    }
    std::this_thread::sleep_for(50ms);
    auto sent = server.received();
    ASSERT_TRUE(sent.starts_with(greeting));
    std::vector<Message> messages;
    for (std::size_t at = greeting.size(); at < sent.size();) {
        auto length = messageLength(sent.substr(at));
        ASSERT_TRUE(length);
        auto message = readMessage(sent.substr(at, *length));
        ASSERT_TRUE(message);
        messages.push_back(*message);
        at += *length;
    }
    ASSERT_EQ(messages.size(), 3u); // Hello, then the two answers
    EXPECT_TRUE(messages[1].is(MessageType::error));
    EXPECT_EQ(messages[1].replySerial, 41u);
    EXPECT_EQ(messages[1].errorName, "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_TRUE(messages[2].is(MessageType::methodReturn));
    EXPECT_EQ(messages[2].replySerial, 40u);
    EXPECT_EQ(messages[2].body, Fields{});
}

struct Case {
    const char* label;
    Script script;
    std::string addressSuffix = {};
};

std::string announcing(std::uint32_t bodyLength) {
    auto message = helloReply;
    for (int i = 0; i < 4; ++i) {
        message[4 + static_cast<std::size_t>(i)] =
            static_cast<char>((bodyLength >> (8 * i)) & 0xFF);
    }
    return message;
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

class Peers : public testing::TestWithParam<Case> {};

// None of them greets the connection or answers the call: each ends with no answer, and those
// that stall or flood do so at the deadline.
TEST_P(Peers, GiveNoAnswer) {
    StandIn server(GetParam().script);
    auto started = Clock::now();
    auto bus = Bus::at(server.address() + GetParam().addressSuffix);
    ASSERT_TRUE(bus);
    auto call = bus->call(extension, {});
    ASSERT_TRUE(call);
    const auto& reply = settle(*bus, *call, Clock::now() + 300ms);
    EXPECT_NE(reply.state, Reply::State::returned);
    EXPECT_EQ(reply.fields, Fields{});
    EXPECT_FALSE(bus->uniqueName(Clock::now() + 100ms));
    // Within the time given, well before this generous limit.
    EXPECT_LT(Clock::now() - started, 20s);
}

const std::string otherGuid(32, 'a');
const std::string signal = fromHex("6c0401010c000000020000008d00000001016f00150000002f6f72672f66726"
                                   "5656465736b746f702f44427573000000"
                                   "02017300140000006f72672e667265656465736b746f702e444275730000000"
                                   "0030173000c0000004e616d6541637175"
                                   "697265640000000006017300070000003a312e3439323100080167000173000"
                                   "007017300140000006f72672e66726565"
                                   "6465736b746f702e4442757300000000070000003a312e3439323100");

INSTANTIATE_TEST_SUITE_P(
    StandIns, Peers,
    testing::Values(
        Case{"never answers", {{}}}, Case{"hangs up at once", {{}, true}},
        Case{"rejects the greeting", {{"REJECTED EXTERNAL\r\n"}}},
        Case{"answers with an error", {{"ERROR\r\n"}}}, Case{"answers with binary", {{helloReply}}},
        Case{"is another bus than the address says",
             {{accepted + helloReply}},
             ",guid=" + otherGuid},
        Case{"refuses Hello",
             {{accepted + errorReturn(5, 1, "", "org.example.Error.No", "no").value()}}},
        Case{"sends a malformed message",
             {{accepted + helloReply.substr(0, 20) + "\xff" + helloReply.substr(21)}}},
        Case{"announces a message of 100 MiB", {{accepted + announcing(100 << 20)}}},
        Case{"stalls in a message of 3 MiB", {{accepted + announcing(3 << 20)}}},
        Case{"stalls in the answer to the greeting", {{"DATA\r\nOK be8b"}}},
        Case{"hangs up in Hello's reply", {{accepted + helloReply.substr(0, 30)}, true}},
        Case{"answers a call never made",
             {{accepted + extensionReply.substr(0, 52) + '\x63' + extensionReply.substr(53)}}},
        Case{"floods the connection with signals", {{accepted}, false, signal}}),
    testsupport::LabelName{});

} // namespace
} // namespace focusline::dbus
