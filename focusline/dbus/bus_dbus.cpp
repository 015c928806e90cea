#include "bus_dbus.hpp"

#include "address_dbus.hpp"
#include "client_dbus.hpp"
#include "library_dbus.hpp"

#include <cstdlib>
#include <utility>

namespace focusline::dbus {
namespace {

std::optional<std::string_view> variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string_view>(value);
}

} // namespace

Bus::Bus(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

Bus::~Bus() = default;

std::unique_ptr<Bus> Bus::session() {
    auto address =
        sessionAddress(variable("DBUS_SESSION_BUS_ADDRESS"), variable("XDG_RUNTIME_DIR"));
    return address ? at(*address) : nullptr;
}

std::unique_ptr<Bus> Bus::at(const std::string& address) {
    // The library only where the own client cannot go: a socket that does not answer our
    // client answers no other either, and the library authenticates no other way than it does.
    auto sockets = unixSockets(address);
    auto connection = sockets ? connectOwn(*sockets) : connectLibrary(address);
    if (!connection) {
        return nullptr;
    }
    return std::unique_ptr<Bus>(new Bus(std::move(connection)));
}

std::optional<std::string> Bus::uniqueName(Deadline deadline) {
    auto& c = *connection_;
    if (!c.runUntil([&] { return c.uniqueName().has_value(); }, deadline)) {
        return std::nullopt;
    }
    return c.uniqueName();
}

std::optional<std::size_t> Bus::call(const Target& target, const std::vector<std::string>& args) {
    return connection_->call(target, args);
}

const Reply& Bus::reply(std::size_t call) const {
    return connection_->reply(call);
}

void Bus::accept(const char* path, const char* interface, const char* member) {
    connection_->accept(path, interface, member);
}

const std::optional<Fields>& Bus::accepted() const {
    return connection_->accepted();
}

bool Bus::runUntil(const std::function<bool()>& done, Deadline deadline) {
    return connection_->runUntil(done, deadline);
}

} // namespace focusline::dbus
