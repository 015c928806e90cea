#pragma once

// The bus through sd-bus, for the addresses focusline's own client does not speak. libsystemd
// is loaded when the first such connection is made, and stays loaded for the rest of the run.
// sd-bus connects and authenticates without blocking; here it is only ever waited on with
// sd_bus_wait for the time left, never through its own blocking calls, whose timeouts are the
// library's.

#include "connection_dbus.hpp"

#include <memory>
#include <string>

namespace focusline::dbus {

// A connection to the bus at `address`, under way; nothing when libsystemd cannot be loaded or
// the address is unusable.
std::unique_ptr<Connection> connectLibrary(const std::string& address);

} // namespace focusline::dbus
