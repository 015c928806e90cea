#pragma once

// focusline's own client of the bus, for a bus on a local socket: no library to load, and no
// round trip before the first call. The greeting, Hello and whatever calls are made before the
// connection is first run go out in one write; the bus reads the greeting line by line and
// the messages after it in order, so its answer to the greeting, the unique name and the
// replies come back together. The socket never blocks: the connection is only ever waited on
// for the time its caller has left.

#include "address_dbus.hpp"
#include "connection_dbus.hpp"

#include <memory>
#include <vector>

namespace focusline::dbus {

// A connection to the first of `sockets` that takes one, its greeting and Hello queued;
// nothing when none does.
std::unique_ptr<Connection> connectOwn(const std::vector<UnixSocket>& sockets);

} // namespace focusline::dbus
