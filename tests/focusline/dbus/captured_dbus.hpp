#pragma once

// Messages captured from real peers that more than one of the bus client's tests reads.

#include "text_file.hpp"

#include <string>

namespace focusline::dbus {

// dbus-daemon's reply to Hello, naming the connection :1.4921.
inline const std::string helloReply = testsupport::fromHex(
    "6c0201010c000000010000003d00000006017300070000003a312e3439323100050175000100000008016700017300"
    "00"
    "07017300140000006f72672e667265656465736b746f702e4442757300000000070000003a312e3439323100");

// The extension's answer to FocusedWindow, call 2: (true, "A native window", "org.example.bench",
// 26667, false).
inline const std::string extensionReply = testsupport::fromHex(
    "6c02010138000000d51900003500000006017300070000003a312e3439323100080167000562737369620000"
    "00000000"
    "050175000200000007017300040000003a312e3100000000010000000f00000041206e61746976652077696e"
    "646f7700"
    "110000006f72672e6578616d706c652e62656e63680000002b68000000000000");

} // namespace focusline::dbus
