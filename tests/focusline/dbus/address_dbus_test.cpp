// Which bus addresses focusline's own client takes, and which it leaves to the library.

#include "address_dbus.hpp"

#include <gtest/gtest.h>

namespace focusline::dbus {
namespace {

using Sockets = std::vector<UnixSocket>;

TEST(UnixSockets, TakesAddressesMadeOfLocalSocketsOnly) {
    const std::string guid = "be8bc460e35d7a3f741a149c6b37055a";
    struct Case {
        const char* address;
        std::optional<Sockets> sockets;
    };
    const Case cases[] = {
        // What systemd's user bus, dbus-launch and dbus-daemon --session hand out.
        {"unix:path=/run/user/1000/bus", Sockets{{"/run/user/1000/bus", false, {}}}},
        {"unix:abstract=/tmp/dbus-Xy12,guid=be8bc460e35d7a3f741a149c6b37055a",
         Sockets{{"/tmp/dbus-Xy12", true, guid}}},
        {"unix:guid=be8bc460e35d7a3f741a149c6b37055a,path=/tmp/b",
         Sockets{{"/tmp/b", false, guid}}},
        // Alternatives in order; empty entries between them are nothing.
        {"unix:path=/a;unix:abstract=b", Sockets{{"/a", false, {}}, {"b", true, {}}}},
        {";unix:path=/a;;", Sockets{{"/a", false, {}}}},
        // Escaped bytes, in either case, and the bytes an address may hold as they are.
        {"unix:path=/tmp/with%20space%2c%3b%3D", Sockets{{"/tmp/with space,;=", false, {}}}},
        {"unix:path=/a-b_c.d\\e*f", Sockets{{"/a-b_c.d\\e*f", false, {}}}},
        // Any other way of reaching the bus goes to the library, the whole address with it.
        {"tcp:host=127.0.0.1,port=4000", std::nullopt},
        {"unix:path=/a;tcp:host=127.0.0.1,port=4000", std::nullopt},
        {"unixexec:path=/usr/bin/ssh,argv1=host", std::nullopt},
        {"unix:path=/a,runtime=yes", std::nullopt},
        {"unix:tmpdir=/tmp", std::nullopt},
        // Malformed: also the library's to refuse.
        {"unix:", std::nullopt},
        {"unix:path", std::nullopt},
        {"unix:path=", std::nullopt},
        {"unix:=x", std::nullopt},
        {"unix:path=/a,path=/b", std::nullopt},
        {"unix:path=/a,abstract=b", std::nullopt},
        {"unix:path=/a,guid=x,guid=y", std::nullopt},
        {"unix:path=/a%2", std::nullopt},
        {"unix:path=/a%zz", std::nullopt},
        {"unix:path=/a,", std::nullopt},
        {"path=/a", std::nullopt},
        {"", std::nullopt},
        {";", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(unixSockets(c.address), c.sockets);
    }
}

TEST(SessionAddress, IsTheVariableElseTheRuntimeFoldersSocket) {
    EXPECT_EQ(sessionAddress("unix:path=/x", "/run/user/1000"), "unix:path=/x");
    EXPECT_EQ(sessionAddress("", "/run/user/1000"), "");
    EXPECT_EQ(sessionAddress(std::nullopt, "/run/user/1000"), "unix:path=/run/user/1000/bus");
    EXPECT_EQ(sessionAddress(std::nullopt, std::nullopt), std::nullopt);
    // A folder whose name needs escaping reads back as itself.
    auto address = sessionAddress(std::nullopt, "/tmp/a b;c,d%e\xC3\xA9");
    ASSERT_TRUE(address);
    EXPECT_EQ(*address, "unix:path=/tmp/a%20b%3bc%2cd%25e%c3%a9/bus");
    EXPECT_EQ(unixSockets(*address), (Sockets{{"/tmp/a b;c,d%e\xC3\xA9/bus", false, {}}}));
}

TEST(Escaped, LeavesOnlyTheBytesAnAddressHoldsAsTheyAre) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    auto text = escaped(all);
    EXPECT_EQ(text.find_first_of(",;=: "), std::string::npos);
    EXPECT_EQ(unixSockets("unix:path=" + text), (Sockets{{all, false, {}}}));
}

} // namespace
} // namespace focusline::dbus
