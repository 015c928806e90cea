// XCB's connection made under a ConnectionDeadline, against stand-in servers that never answer
// it whole and against a real one: the deadline ends the first with a failed connection, and
// leaves the second alone, also once its time has passed. (Only a generous limit against
// hanging is timed.)

#include "case_name.hpp"
#include "connection_x11.hpp"
#include "x_session.hpp"
#include "x_stand_in.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>

namespace focusline::x11 {
namespace {

using namespace std::chrono_literals;
using focusline_e2e::Behaviour;
using focusline_e2e::StandIn;
using focusline_e2e::Transport;

struct Case {
    const char* label;
    Transport transport;
    Behaviour behaviour;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

class Unanswered : public testing::TestWithParam<Case> {};

TEST_P(Unanswered, IsAFailedConnectionOnceTheDeadlinePasses) {
    StandIn server(GetParam().transport, GetParam().behaviour);
    xcb_connection_t* c = nullptr;
    {
        ConnectionDeadline deadline(100ms);
        c = xcb_connect(server.display().c_str(), nullptr);
    }
    EXPECT_NE(xcb_connection_has_error(c), 0);
    xcb_disconnect(c);
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, Unanswered,
    testing::Values(
        Case{"a silent Unix socket", Transport::unixSocket, Behaviour::silent},
        Case{"a Unix socket that takes no connection", Transport::unixSocket,
             Behaviour::fullBacklog},
        Case{"half a setup", Transport::unixSocket, Behaviour::halfSetup},
        Case{"a refusal without its reason", Transport::unixSocket, Behaviour::slowRefusal},
        Case{"a silent TCP listener", Transport::tcp, Behaviour::silent},
        Case{"a TCP listener that takes no connection", Transport::tcp, Behaviour::fullBacklog}),
    testsupport::LabelName{});

// A server that answers keeps its connection: the timer is gone with the deadline, and the
// signal is as it was before.
TEST(ConnectionDeadline, LeavesAnAnsweredConnectionAndTheSignalAsTheyWere) {
    testsupport::XServer server;
    struct sigaction before {};
    ::sigaction(SIGRTMIN, nullptr, &before);
    sigset_t maskBefore;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);

    xcb_connection_t* c = nullptr;
    {
        ConnectionDeadline deadline(50ms);
        c = xcb_connect(server.display().c_str(), nullptr);
    }
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    // Well past the deadline and its repeats.
    std::this_thread::sleep_for(200ms);
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    EXPECT_NE(focus, nullptr);
    std::free(focus);
    EXPECT_EQ(xcb_connection_has_error(c), 0);
    xcb_disconnect(c);

    struct sigaction after {};
    ::sigaction(SIGRTMIN, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigset_t maskAfter;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_EQ(sigismember(&maskAfter, SIGRTMIN), sigismember(&maskBefore, SIGRTMIN));
}

} // namespace
} // namespace focusline::x11
