#pragma once

// One connection to the bus, whichever client makes it: focusline's own, or the library's
// where the address names a way only the library knows. Bus (bus_dbus.hpp) hands its calls
// on to one of these.

#include "bus_dbus.hpp"

namespace focusline::dbus {

class Connection {
public:
    virtual ~Connection() = default;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The connection's unique name, once the bus has greeted it.
    virtual std::optional<std::string> uniqueName() = 0;
    virtual std::optional<std::size_t> call(const Target& target,
                                            const std::vector<std::string>& args) = 0;
    virtual const Reply& reply(std::size_t call) const = 0;
    virtual void accept(const char* path, const char* interface, const char* member) = 0;
    virtual const std::optional<Fields>& accepted() const = 0;
    virtual bool runUntil(const std::function<bool()>& done, Deadline deadline) = 0;
};

} // namespace focusline::dbus
