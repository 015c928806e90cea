#pragma once

// The values of a D-Bus message, one field for each of its top-level values: text (strings,
// object paths, signatures), integers of every width, booleans; anything else (a double, a
// container, a file descriptor) is known only by its place. Plain values, so that what a
// backend makes of a reply can be checked without a bus.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace focusline::dbus {

struct OtherField {
    bool operator==(const OtherField&) const = default;
};

using Field = std::variant<std::string, std::int64_t, bool, OtherField>;
using Fields = std::vector<Field>;

} // namespace focusline::dbus
