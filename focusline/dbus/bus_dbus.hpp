#pragma once

// A connection to the session bus whose every wait ends at a deadline. On a local socket it is
// focusline's own client (client_dbus.hpp), which loads nothing; an address that names another
// way of reaching the bus goes to sd-bus, loaded then and only then (library_dbus.hpp).

#include "fields_dbus.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace focusline::dbus {

using Deadline = std::chrono::steady_clock::time_point;

// Where a method call goes.
struct Target {
    const char* destination;
    const char* path;
    const char* interface;
    const char* member;
};

struct Reply {
    enum class State {
        awaited,  // nothing yet
        returned, // `fields` hold the method's values
        failed,   // an error: no such name, refused, timed out, the connection lost
    };
    State state = State::awaited;
    Fields fields;
};

class Connection;

class Bus {
public:
    // The session bus that $DBUS_SESSION_BUS_ADDRESS (else $XDG_RUNTIME_DIR/bus) names, its
    // connection under way; nothing when no bus is named, none listens where the address says,
    // or the address needs the library and libsystemd cannot be loaded.
    static std::unique_ptr<Bus> session();
    // The same for the bus at `address`.
    static std::unique_ptr<Bus> at(const std::string& address);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The connection's unique name, once the bus has greeted it; nothing if it did not by the
    // deadline.
    std::optional<std::string> uniqueName(Deadline deadline);

    // Sends a method call with text arguments that never starts a service on demand: a name
    // without an owner fails at once. The reply is collected while the connection is run;
    // nothing when the call could not even be queued.
    std::optional<std::size_t> call(const Target& target, const std::vector<std::string>& args);
    const Reply& reply(std::size_t call) const;

    // Method calls this connection receives for `path`, `interface` and `member` are answered
    // with an empty return; the first one's values are kept.
    void accept(const char* path, const char* interface, const char* member);
    const std::optional<Fields>& accepted() const;

    // Runs the connection (sends, receives, dispatches) until `done` holds or the deadline
    // passes; false when the deadline passed first or the connection failed.
    bool runUntil(const std::function<bool()>& done, Deadline deadline);

private:
    explicit Bus(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

} // namespace focusline::dbus
