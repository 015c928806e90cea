#pragma once

// Where the session bus is, as its address says. An address lists ways of reaching the bus,
// separated by semicolons, to be tried in order; each is a transport, a colon, then keys and
// values separated by commas, values %-escaped. focusline's own client speaks the local
// sockets (unix:path=, unix:abstract=) that session buses listen on; an address naming any
// other way (tcp:, unixexec:, a key it does not know) is left whole to the library.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline::dbus {

// A local socket: a file's path, or a name in the abstract namespace; and the bus's id, when
// the address gives it (the bus must then answer with that id).
struct UnixSocket {
    std::string path;
    bool abstract = false;
    std::optional<std::string> guid;

    bool operator==(const UnixSocket&) const = default;
};

// The session bus's address: DBUS_SESSION_BUS_ADDRESS's value, else the socket "bus" in
// XDG_RUNTIME_DIR; nothing when neither is set.
std::optional<std::string> sessionAddress(std::optional<std::string_view> busAddress,
                                          std::optional<std::string_view> runtimeDir);

// The sockets the address lists, in order, when each of its entries is one; nothing when one
// is not, or the address is malformed, or lists none.
std::optional<std::vector<UnixSocket>> unixSockets(std::string_view address);

// `value` escaped for an address: every byte but the ones an address may hold as they are
// becomes %XX.
std::string escaped(std::string_view value);

} // namespace focusline::dbus
