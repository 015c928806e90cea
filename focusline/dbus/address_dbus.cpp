#include "address_dbus.hpp"

#include "text.hpp"

#include <cctype>

namespace focusline::dbus {
namespace {

bool plain(char c) {
    auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) != 0 || std::string_view("-_/.\\*").find(c) != std::string_view::npos;
}

std::optional<std::string> unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 2 >= value.size()) {
            return std::nullopt;
        }
        int high = hexDigit(value[i + 1]);
        int low = hexDigit(value[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// One entry: "unix:" with path= or abstract= (one of them, once), and guid= at most once.
std::optional<UnixSocket> unixSocket(std::string_view entry) {
    constexpr std::string_view transport = "unix:";
    if (!entry.starts_with(transport)) {
        return std::nullopt;
    }
    entry.remove_prefix(transport.size());
    UnixSocket socket;
    bool located = false;
    for (bool more = true; more;) {
        auto comma = entry.find(',');
        auto pair = entry.substr(0, comma);
        more = comma != std::string_view::npos;
        entry = more ? entry.substr(comma + 1) : std::string_view();
        auto equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        auto key = pair.substr(0, equals);
        auto value = unescaped(pair.substr(equals + 1));
        if (!value || value->empty()) {
            return std::nullopt;
        }
        if ((key == "path" || key == "abstract") && !located) {
            socket.path = std::move(*value);
            socket.abstract = key == "abstract";
            located = true;
        } else if (key == "guid" && !socket.guid) {
            socket.guid = std::move(*value);
        } else {
            return std::nullopt;
        }
    }
    if (!located) {
        return std::nullopt;
    }
    return socket;
}

} // namespace

std::optional<std::string> sessionAddress(std::optional<std::string_view> busAddress,
                                          std::optional<std::string_view> runtimeDir) {
    if (busAddress) {
        return std::string(*busAddress);
    }
    if (runtimeDir) {
        return "unix:path=" + escaped(std::string(*runtimeDir) + "/bus");
    }
    return std::nullopt;
}

std::optional<std::vector<UnixSocket>> unixSockets(std::string_view address) {
    std::vector<UnixSocket> sockets;
    while (!address.empty()) {
        auto semicolon = address.find(';');
        auto entry = address.substr(0, semicolon);
        address = semicolon == std::string_view::npos ? std::string_view()
                                                      : address.substr(semicolon + 1);
        if (entry.empty()) {
            continue;
        }
        auto socket = unixSocket(entry);
        if (!socket) {
            return std::nullopt;
        }
        sockets.push_back(std::move(*socket));
    }
    if (sockets.empty()) {
        return std::nullopt;
    }
    return sockets;
}

std::string escaped(std::string_view value) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    for (char c : value) {
        if (plain(c)) {
            out.push_back(c);
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        out.push_back('%');
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 0xF]);
    }
    return out;
}

} // namespace focusline::dbus
