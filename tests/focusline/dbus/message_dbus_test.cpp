// The wire format of focusline's own bus client. Messages read are real ones where there can
// be (captured from dbus-daemon, GNOME Shell with focusline's extension, and KWin running
// focusline's script), and hand-laid ones for the cases no real peer sends; messages written
// are compared with what sd-bus writes for the same calls.

#include "captured_dbus.hpp"
#include "message_dbus.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace focusline::dbus {
namespace {

using testsupport::fromHex;

// dbus-daemon's NameAcquired signal after it.
const std::string nameAcquired =
    fromHex("6c0401010c000000020000008d00000001016f00150000002f6f72672f6"
            "67265656465736b746f702f44427573000000"
            "02017300140000006f72672e667265656465736b746f702e44427573000"
            "00000030173000c0000004e616d6541637175"
            "697265640000000006017300070000003a312e343932310008016700017"
            "3000007017300140000006f72672e66726565"
            "6465736b746f702e4442757300000000070000003a312e3439323100");
// dbus-daemon's error for a call to a name nobody owns, made with auto-start off.
const std::string noOwner =
    fromHex("6c03010127000000030000007500000006017300070000003a312e3439323200"
            "04017300290000006f72672e66726565"
            "6465736b746f702e444275732e4572726f722e4e616d654861734e6f4f776e65"
            "72000000000000000501750002000000"
            "080167000173000007017300140000006f72672e667265656465736b746f702e"
            "4442757300000000220000004e616d65"
            "20226f72672e6b64652e4b57696e2220646f6573206e6f7420657869737400");
// KWin's answers to loadScript (the script's id, 0), to start (nothing) and to unloadScript.
const std::string loadScriptReply =
    fromHex("6c02010104000000580000002d00000006017300040000003a312e35"
            "0000000005017500020000000801670001690000"
            "07017300040000003a312e310000000000000000");
const std::string startReply =
    fromHex("6c02010100000000590000002500000006017300040000003a312e3500000"
            "00005017500030000000701730004000000"
            "3a312e3100000000");
const std::string unloadScriptReply =
    fromHex("6c020101040000005b0000002d00000006017300040000003a312e"
            "350000000005017500050000000801670001620000"
            "07017300040000003a312e310000000000000000");
// The call focusline's script makes from inside KWin: seven strings.
const std::string scriptCall =
    fromHex("6c010001820000005a0000009500000001016f001d0000002f6f72672f646"
            "5736b746f705f70726f6265732f466f6375"
            "736c696e6500000006017300040000003a312e35000000000201730021000"
            "0006f72672e6465736b746f705f70726f62"
            "65732e466f6375736c696e652e4b57696e000000000000000301730006000"
            "00057696e646f7700000801670007737373"
            "737373730000000007017300040000003a312e31000000001c000000666f6"
            "375736c696e652d363230362d3437323436"
            "30343834383431360000000001000000310000000f00000041206e6174697"
            "6652077696e646f7700110000006f72672e"
            "6578616d706c652e62656e6368000000110000006f72672e6578616d706c6"
            "52e62656e63680000000400000033343834"
            "00000000010000003000");

struct Captured {
    const char* label;
    const std::string* bytes;
    MessageType type;
    std::uint32_t serial;
    std::optional<std::uint32_t> replySerial;
    std::string path, interface, member, errorName, destination, sender, signature;
    Fields body;
};

TEST(ReadMessage, ReadsWhatRealPeersSend) {
    using S = std::string;
    using I = std::int64_t;
    const Captured cases[] = {
        {"Hello's reply",
         &helloReply,
         MessageType::methodReturn,
         1,
         1,
         "",
         "",
         "",
         "",
         ":1.4921",
         "org.freedesktop.DBus",
         "s",
         {S(":1.4921")}},
        {"NameAcquired",
         &nameAcquired,
         MessageType::signal,
         2,
         std::nullopt,
         "/org/freedesktop/DBus",
         "org.freedesktop.DBus",
         "NameAcquired",
         "",
         ":1.4921",
         "org.freedesktop.DBus",
         "s",
         {S(":1.4921")}},
        {"the extension's reply",
         &extensionReply,
         MessageType::methodReturn,
         6613,
         2,
         "",
         "",
         "",
         "",
         ":1.4921",
         ":1.1",
         "bssib",
         {true, S("A native window"), S("org.example.bench"), I(26667), false}},
        {"a name without owner",
         &noOwner,
         MessageType::error,
         3,
         2,
         "",
         "",
         "",
         "org.freedesktop.DBus.Error.NameHasNoOwner",
         ":1.4922",
         "org.freedesktop.DBus",
         "s",
         {S("Name \"org.kde.KWin\" does not exist")}},
        {"loadScript's reply",
         &loadScriptReply,
         MessageType::methodReturn,
         88,
         2,
         "",
         "",
         "",
         "",
         ":1.5",
         ":1.1",
         "i",
         {I(0)}},
        {"start's reply",
         &startReply,
         MessageType::methodReturn,
         89,
         3,
         "",
         "",
         "",
         "",
         ":1.5",
         ":1.1",
         "",
         {}},
        {"unloadScript's reply",
         &unloadScriptReply,
         MessageType::methodReturn,
         91,
         5,
         "",
         "",
         "",
         "",
         ":1.5",
         ":1.1",
         "b",
         {false}},
        {"the script's call",
         &scriptCall,
         MessageType::methodCall,
         90,
         std::nullopt,
         "/org/desktop_probes/Focusline",
         "org.desktop_probes.Focusline.KWin",
         "Window",
         "",
         ":1.5",
         ":1.1",
         "sssssss",
         {S("focusline-6206-4724604848416"), S("1"), S("A native window"), S("org.example.bench"),
          S("org.example.bench"), S("3484"), S("0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(messageLength(*c.bytes), c.bytes->size());
        auto message = readMessage(*c.bytes);
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->is(c.type));
        EXPECT_EQ(message->serial, c.serial);
        EXPECT_EQ(message->replySerial, c.replySerial);
        EXPECT_EQ(message->path, c.path);
        EXPECT_EQ(message->interface, c.interface);
        EXPECT_EQ(message->member, c.member);
        EXPECT_EQ(message->errorName, c.errorName);
        EXPECT_EQ(message->destination, c.destination);
        EXPECT_EQ(message->sender, c.sender);
        EXPECT_EQ(message->signature, c.signature);
        EXPECT_EQ(message->body, c.body);
        EXPECT_EQ(message->flags & noReplyExpected,
                  c.type == MessageType::methodCall ? 0 : noReplyExpected);
    }
}

// ---- messages laid out by hand, for what no real peer sends ----

std::string uint32(std::uint32_t value, char order = 'l') {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<std::size_t>(order == 'l' ? i : 3 - i)] =
            static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

// A header field holding a text (s, o) or a 32-bit number (u), or of any type and value given
// as bytes.
std::string textField(std::uint8_t code, char type, std::string_view text, char order = 'l') {
    return std::string{static_cast<char>(code), 1, type, 0} +
           uint32(static_cast<std::uint32_t>(text.size()), order) + std::string(text) + '\0';
}
std::string numberField(std::uint8_t code, std::uint32_t value, char order = 'l') {
    return std::string{static_cast<char>(code), 1, 'u', 0} + uint32(value, order);
}
std::string signatureField(std::string_view signature) {
    return std::string{8, 1, 'g', 0, static_cast<char>(signature.size())} + std::string(signature) +
           '\0';
}

struct Layout {
    char order = 'l';
    std::uint8_t type = 2;
    std::uint8_t flags = 0;
    std::uint32_t serial = 9;
    std::vector<std::string> fields;
    std::string body;
};

// Each field at a multiple of 8, the body at the next multiple of 8 after the last.
std::string laidOut(const Layout& layout) {
    std::string fields;
    for (const auto& field : layout.fields) {
        fields.resize((fields.size() + 7) / 8 * 8, '\0');
        fields += field;
    }
    std::string message{layout.order, static_cast<char>(layout.type),
                        static_cast<char>(layout.flags), 1};
    message += uint32(static_cast<std::uint32_t>(layout.body.size()), layout.order);
    message += uint32(layout.serial, layout.order);
    message += uint32(static_cast<std::uint32_t>(fields.size()), layout.order);
    message += fields;
    message.resize((message.size() + 7) / 8 * 8, '\0');
    return message + layout.body;
}

// A reply to call 7 with this body.
std::string replyWith(std::string_view signature, std::string_view body, char order = 'l') {
    Layout layout{order, 2, 0, 9, {numberField(5, 7, order)}, std::string(body)};
    if (!signature.empty()) {
        layout.fields.push_back(signatureField(signature));
    }
    return laidOut(layout);
}

TEST(ReadMessage, TheHandLayoutMatchesARealMessage) {
    auto ours = laidOut({'l',
                         2,
                         1,
                         88,
                         {textField(6, 's', ":1.5"), numberField(5, 2), signatureField("i"),
                          textField(7, 's', ":1.1")},
                         std::string(4, '\0')});
    EXPECT_EQ(ours, loadScriptReply);
}

struct BodyCase {
    const char* label;
    std::string signature;
    std::string body; // in hex
    Fields fields;
    char order = 'l';
};

// Texts, booleans and integers up to 64 bits signed are read; everything else is known by its
// place, and what follows it is still read right.
TEST(ReadMessage, ReadsBasicValuesAndStepsOverTheRest) {
    using S = std::string;
    using I = std::int64_t;
    const OtherField other;
    const BodyCase cases[] = {
        {"a string", "s", "0500000068656c6c6f00", {S("hello")}},
        {"an object path", "o", "020000002f6100", {S("/a")}},
        {"a signature", "g", "02617300", {S("as")}},
        {"booleans", "bb", "0100000000000000", {true, false}},
        {"a byte", "y", "ff", {I(255)}},
        {"16-bit integers", "nq", "feff feff", {I(-2), I(65534)}},
        {"32-bit integers", "iu", "feffffff ffffffff", {I(-2), I(4294967295)}},
        {"a 64-bit signed integer", "x", "0000000000000080", {I(INT64_MIN)}},
        {"an unsigned 64-bit integer", "t", "ffffffffffffffff", {other}},
        {"a double", "d", "000000000000f03f", {other}},
        {"a file descriptor", "h", "00000000", {other}},
        {"an array of strings", "as", "0e000000 01000000 6100 0000 01000000 6200", {other}},
        {"an empty dictionary", "a{sv}", "00000000 00000000", {other}},
        {"a structure, then a string",
         "(ib)s",
         "01000000 01000000 02000000 686900",
         {other, S("hi")}},
        {"a variant", "v", "017300 00 01000000 6100", {other}},
        {"a string, a dictionary, a number",
         "sa{sv}u",
         "02000000 686900 00 00000000 00000000 2a000000",
         {S("hi"), other, I(42)}},
        {"big-endian values", "su", "00000002 686900 00 0000002a", {S("hi"), I(42)}, 'B'},
        {"nothing", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string hex = c.body;
        std::erase(hex, ' ');
        auto message = readMessage(replyWith(c.signature, fromHex(hex), c.order));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->replySerial, 7u);
        EXPECT_EQ(message->body, c.fields);
    }
}

std::string nested(std::string_view open, std::size_t count, std::string_view inner,
                   std::string_view close = "") {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += open;
    }
    out += inner;
    for (std::size_t i = 0; i < count; ++i) {
        out += close;
    }
    return out;
}

// Variants inside variants, `count` of them, around one byte.
std::string variants(std::size_t count) {
    std::string body;
    for (std::size_t i = 1; i < count; ++i) {
        body += std::string("\x01v\0", 3);
    }
    return body + std::string("\x01y\0\x05", 4);
}

TEST(ReadMessage, TakesContainersUpToTheFormatsNesting) {
    for (const auto& [signature, body] :
         {std::pair{nested("a", 32, "s"), std::string(4, '\0')},
          std::pair{nested("(", 32, "y", ")"), std::string(1, '\x05')},
          std::pair{std::string("v"), variants(60)}}) {
        SCOPED_TRACE(signature);
        auto message = readMessage(replyWith(signature, body));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->body, Fields{OtherField{}});
    }
}

TEST(ReadMessage, IgnoresHeaderFieldsOfCodesItDoesNotKnowAndMessagesOfKindsItDoesNotKnow) {
    // Field 10, holding an array of one string.
    auto unknownField = std::string{10, 2, 'a', 's', 0, 0, 0, 0} + uint32(6) + uint32(1) + "x" +
                        std::string(1, '\0');
    auto message = readMessage(laidOut({'l', 2, 0, 9, {unknownField, numberField(5, 7)}, {}}));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->replySerial, 7u);

    auto unknownKind = readMessage(laidOut({'l', 9, 0, 9, {}, {}}));
    ASSERT_TRUE(unknownKind);
    EXPECT_EQ(unknownKind->type, 9);
}

struct Malformed {
    const char* label;
    std::string bytes;
};

std::string withByte(std::string message, std::size_t at, char value) {
    message[at] = value;
    return message;
}

TEST(ReadMessage, RefusesWhatBreaksTheFormat) {
    const auto withBody = [](std::string_view signature, std::string_view hex) {
        std::string clean(hex);
        std::erase(clean, ' ');
        return replyWith(signature, fromHex(clean));
    };
    const Malformed cases[] = {
        {"another byte order mark", withByte(extensionReply, 0, 'x')},
        {"protocol version 2", withByte(extensionReply, 3, 2)},
        {"kind 0", withByte(extensionReply, 1, 0)},
        {"serial 0", laidOut({'l', 2, 0, 0, {numberField(5, 7)}, {}})},
        {"one byte short", extensionReply.substr(0, extensionReply.size() - 1)},
        {"one byte too many", extensionReply + '\0'},
        {"only the fixed header", extensionReply.substr(0, fixedHeaderSize)},
        {"a reply naming no call", laidOut({'l', 2, 0, 9, {signatureField("")}, {}})},
        {"a reply to call 0", laidOut({'l', 2, 0, 9, {numberField(5, 0)}, {}})},
        {"an error without a name", laidOut({'l', 3, 0, 9, {numberField(5, 7)}, {}})},
        {"a call without a member", laidOut({'l', 1, 0, 9, {textField(1, 'o', "/a")}, {}})},
        {"a signal without an interface",
         laidOut({'l', 4, 0, 9, {textField(1, 'o', "/a"), textField(3, 's', "M")}, {}})},
        {"a path given as a string",
         laidOut({'l', 1, 0, 9, {textField(1, 's', "/a"), textField(3, 's', "M")}, {}})},
        {"the same field twice",
         laidOut({'l', 2, 0, 9, {numberField(5, 7), numberField(5, 8)}, {}})},
        {"a field's value past the header",
         laidOut({'l', 2, 0, 9, {numberField(5, 7).substr(0, 6)}, {}})},
        {"padding that is not zero",
         withByte(laidOut({'l', 2, 0, 9, {textField(6, 's', "x"), numberField(5, 7)}, {}}), 27,
                  '\x01')},
        {"a field whose variant holds two types",
         laidOut({'l',
                  2,
                  0,
                  9,
                  {std::string{5, 2, 'u', 'u', 0, 0, 0, 0} + uint32(7) + uint32(7)},
                  {}})},
        {"a body with no signature", withBody("", "00000000")},
        {"a body longer than its values", withBody("u", "2a000000 00000000")},
        {"a body shorter than its values", withBody("u", "2a00")},
        {"a boolean of 2", withBody("b", "02000000")},
        {"a string without its NUL", withBody("s", "02000000 686969")},
        {"a string holding a NUL", withBody("s", "03000000 68006900")},
        {"a string longer than the body", withBody("s", "ff000000 6800")},
        {"padding in the body that is not zero", withBody("yu", "01 ff0000 2a000000")},
        {"a signature value that is no signature", withBody("g", "012800")},
        {"a variant holding two types", withBody("v", "027373 00")},
        {"an array longer than the body", withBody("as", "ff000000")},
        {"an array without an element type", withBody("a", "00000000")},
        {"an open structure", withBody("(i", "00000000")},
        {"an empty structure", withBody("()", "")},
        {"a dictionary entry outside an array", withBody("{ss}", "")},
        {"a dictionary keyed by a variant", withBody("a{vs}", "00000000 00000000")},
        {"a dictionary entry of three types", withBody("a{sss}", "00000000 00000000")},
        {"a type that does not exist", withBody("z", "00")},
        {"arrays nested 33 deep", withBody(nested("a", 33, "s"), "00000000")},
        {"structures nested 33 deep", replyWith(nested("(", 33, "y", ")"), "\x05")},
        {"variants nested 70 deep", replyWith("v", variants(70))},
        {"a big-endian length read as little-endian",
         withByte(replyWith("s", std::string("\0\0\0\x02hi\0", 7), 'B'), 0, 'l')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(readMessage(c.bytes));
    }
    // The messages some of them are made from are well-formed.
    EXPECT_TRUE(
        readMessage(laidOut({'l', 2, 0, 9, {textField(6, 's', "x"), numberField(5, 7)}, {}})));
    EXPECT_TRUE(readMessage(withBody("u", "2a000000")));
    EXPECT_TRUE(readMessage(withBody("yu", "01 000000 2a000000")));
    EXPECT_TRUE(readMessage(withBody("s", "02000000 686900")));
    EXPECT_TRUE(readMessage(withBody(nested("a", 32, "s"), "00000000")));
}

TEST(MessageLength, TellsTheWholeLengthFromTheFixedHeader) {
    EXPECT_EQ(messageLength(extensionReply.substr(0, fixedHeaderSize)), extensionReply.size());
    EXPECT_EQ(messageLength(replyWith("s", "", 'B').substr(0, fixedHeaderSize)),
              replyWith("s", "", 'B').size());
    // Too short to tell, no message's start, and more than a message may hold.
    EXPECT_FALSE(messageLength(extensionReply.substr(0, fixedHeaderSize - 1)));
    EXPECT_FALSE(messageLength(withByte(extensionReply, 0, 'L')));
    EXPECT_FALSE(messageLength(withByte(extensionReply, 3, 0)));
    auto huge = extensionReply;
    huge.replace(4, 4, uint32(static_cast<std::uint32_t>(messageLimit)));
    EXPECT_FALSE(messageLength(huge));
    huge.replace(4, 4, uint32(0));
    huge.replace(12, 4, uint32(0x7FFFFFFF));
    EXPECT_FALSE(messageLength(huge));
}

// ---- writing ----

// What sd-bus sends for the same calls: Hello, the extension's call, and KWin's loadScript,
// start and unloadScript, and its empty answer to the script's call.
TEST(Write, MakesTheBytesALibraryMakesForTheSameCalls) {
    const CallTarget bus{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "Hello"};
    EXPECT_EQ(methodCall(1, bus, {}, 0),
              fromHex("6c01000100000000010000006d00000001016f00150000002f6f72672f66726565646573"
                      "6b746f702f44427573000000030173000500000048656c6c6f0000000201730014000000"
                      "6f72672e667265656465736b746f702e444275730000000006017300140000006f72672e"
                      "667265656465736b746f702e4442757300000000"));
    const CallTarget extension{"org.desktop_probes.Focusline", "/org/desktop_probes/Focusline",
                               "org.desktop_probes.Focusline", "FocusedWindow"};
    EXPECT_EQ(methodCall(2, extension, {}, noAutoStart),
              fromHex("6c01020100000000020000008d00000001016f001d0000002f6f72672f6465736b746f70"
                      "5f70726f6265732f466f6375736c696e65000000030173000d000000466f637573656457"
                      "696e646f77000000020173001c0000006f72672e6465736b746f705f70726f6265732e46"
                      "6f6375736c696e6500000000060173001c0000006f72672e6465736b746f705f70726f62"
                      "65732e466f6375736c696e6500000000"));
    auto scripting = [](std::string_view member) {
        return CallTarget{"org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", member};
    };
    const std::string name = "focusline-16524-4758549470954";
    EXPECT_EQ(methodCall(2, scripting("loadScript"), {"/proc/16524/fd/4", name}, noAutoStart),
              fromHex("6c0102013a000000020000007000000001016f000a0000002f536372697074696e670000"
                      "00000000030173000a0000006c6f616453637269707400000000000002017300160000"
                      "006f72672e6b64652e6b77696e2e536372697074696e670000060173000c0000006f7267"
                      "2e6b64652e4b57696e000000000801670002737300100000002f70726f632f3136353234"
                      "2f66642f34000000001d000000666f6375736c696e652d31363532342d34373538353439"
                      "34373039353400"));
    EXPECT_EQ(methodCall(3, scripting("start"), {}, noAutoStart),
              fromHex("6c01020100000000030000005d00000001016f000a0000002f536372697074696e670000"
                      "000000000301730005000000737461727400000002017300160000006f72672e6b64652e"
                      "6b77696e2e536372697074696e670000060173000c0000006f72672e6b64652e4b57696e"
                      "00000000"));
    EXPECT_EQ(methodCall(5, scripting("unloadScript"), {name}, noAutoStart),
              fromHex("6c01020122000000050000006f00000001016f000a0000002f536372697074696e670000"
                      "00000000030173000c000000756e6c6f61645363726970740000000002017300160000"
                      "006f72672e6b64652e6b77696e2e536372697074696e670000060173000c0000006f7267"
                      "2e6b64652e4b57696e0000000008016700017300001d000000666f6375736c696e652d31"
                      "363532342d3437353835343934373039353400"));
    EXPECT_EQ(methodReturn(4, 0x62, ":1.1"),
              fromHex("6c020101000000000400000015000000050175006200000006017300040000003a312e31"
                      "00000000"));
}

TEST(Write, WhatIsWrittenReadsBack) {
    std::vector<std::string> args;
    for (int i = 0; i < 255; ++i) {
        args.push_back(std::string(static_cast<std::size_t>(i), 'x') + "\xC3\xA9");
    }
    const CallTarget target{":1.42", "/a/b", "", "M"};
    auto call = methodCall(77, target, args, noAutoStart);
    ASSERT_TRUE(call);
    auto message = readMessage(*call);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->is(MessageType::methodCall));
    EXPECT_EQ(message->serial, 77u);
    EXPECT_EQ(message->flags, noAutoStart);
    EXPECT_EQ(message->destination, ":1.42");
    EXPECT_EQ(message->path, "/a/b");
    EXPECT_EQ(message->interface, ""); // left out
    EXPECT_EQ(message->member, "M");
    EXPECT_EQ(message->signature, std::string(255, 's'));
    ASSERT_EQ(message->body.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(message->body[i], Field(args[i]));
    }

    auto error = errorReturn(8, 77, ":1.42", "org.example.Error.Nope", "No such method here");
    ASSERT_TRUE(error);
    auto read = readMessage(*error);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->is(MessageType::error));
    EXPECT_EQ(read->replySerial, 77u);
    EXPECT_EQ(read->errorName, "org.example.Error.Nope");
    EXPECT_EQ(read->destination, ":1.42");
    EXPECT_EQ(read->body, Fields{std::string("No such method here")});

    // Answering a call that came without a sender: no destination.
    auto answer = readMessage(methodReturn(9, 3, ""));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->destination, "");
    EXPECT_EQ(answer->replySerial, 3u);
}

TEST(Write, RefusesWhatTheFormatDoesNotAllow) {
    const std::string longMember(256, 'M');
    const CallTarget good{"org.example.Name", "/a", "org.example.Interface", "Member"};
    struct Case {
        const char* label;
        CallTarget target;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"an argument holding a NUL", good, {std::string("a\0b", 3)}},
        {"an argument that is not UTF-8", good, {"\xC3"}},
        {"an argument longer than a message", good, {std::string(messageLimit, 'x')}},
        {"arguments longer than a message together", good,
         std::vector<std::string>(5, std::string(messageLimit / 4, 'x'))},
        {"more arguments than a signature holds", good, std::vector<std::string>(256, "x")},
        {"no destination", {"", "/a", "org.example.I", "M"}, {}},
        {"a path not from the root", {"org.example.Name", "a", "org.example.I", "M"}, {}},
        {"no member", {"org.example.Name", "/a", "org.example.I", ""}, {}},
        {"a member longer than a name may be",
         {"org.example.Name", "/a", "org.example.I", longMember},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(methodCall(2, c.target, c.args, 0));
    }
    EXPECT_TRUE(methodCall(2, good, {"fine"}, 0));
    EXPECT_FALSE(errorReturn(2, 1, ":1.1", "", "text"));
    EXPECT_FALSE(errorReturn(2, 1, ":1.1", "org.example.Error", "\xFF"));
}

// ---- the greeting ----

TEST(Greeting, AsksForTheSocketsIdentityAndBeginsAtOnce) {
    EXPECT_EQ(greeting, std::string_view("\0AUTH EXTERNAL\r\nDATA\r\nBEGIN\r\n", 29));
}

TEST(AuthReply, AcceptsOkAfterAtMostOneChallenge) {
    const std::string guid = "be8bc460e35d7a3f741a149c6b37055a";
    const std::string after = helloReply; // what the bus sends next
    struct Case {
        const char* label;
        std::string bytes;
        AuthReply::State state;
        std::size_t length;
    };
    const Case cases[] = {
        {"OK", "OK " + guid + "\r\n", AuthReply::State::accepted, 37},
        {"the challenge, then OK", "DATA\r\nOK " + guid + "\r\n" + after,
         AuthReply::State::accepted, 43},
        {"an id in capitals", "OK BE8BC460E35D7A3F741A149C6B37055A\r\n", AuthReply::State::accepted,
         37},
        {"nothing yet", "", AuthReply::State::reading, 0},
        {"half a line", "DATA\r\nOK be8b", AuthReply::State::reading, 0},
        {"a line cut between CR and LF", "DATA\r", AuthReply::State::reading, 0},
        {"rejected", "REJECTED EXTERNAL ANONYMOUS\r\n", AuthReply::State::refused, 0},
        {"an error", "ERROR\r\n", AuthReply::State::refused, 0},
        {"two challenges", "DATA\r\nDATA\r\nOK " + guid + "\r\n", AuthReply::State::refused, 0},
        {"a challenge with data", "DATA 31\r\nOK " + guid + "\r\n", AuthReply::State::refused, 0},
        {"OK with a short id", "OK be8b\r\n", AuthReply::State::refused, 0},
        {"OK with an id that is not hex", "OK " + std::string(32, 'g') + "\r\n",
         AuthReply::State::refused, 0},
        {"OK without an id", "OK\r\n", AuthReply::State::refused, 0},
        {"agreement to pass descriptors, never asked for", "AGREE_UNIX_FD\r\n",
         AuthReply::State::refused, 0},
        {"a message without any answer", after, AuthReply::State::refused, 0},
        {"a line that never ends", std::string(300, 'D'), AuthReply::State::refused, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto reply = readAuthReply(c.bytes);
        EXPECT_EQ(reply.state, c.state);
        EXPECT_EQ(reply.length, c.length);
        if (c.state == AuthReply::State::accepted) {
            EXPECT_EQ(reply.guid.size(), 32u);
        }
    }
}

} // namespace
} // namespace focusline::dbus
