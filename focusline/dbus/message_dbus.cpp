#include "message_dbus.hpp"

#include "text.hpp"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace focusline::dbus {
namespace {

// The format's own bounds: a signature's length, the nesting of arrays and of structures, and
// of containers of every kind together (variants included), the length of a header's array.
constexpr std::size_t signatureLimit = 255;
constexpr int arrayNesting = 32;
constexpr int structNesting = 32;
constexpr int depthLimit = 64;
constexpr std::uint32_t arrayLimit = 64 * 1024 * 1024;
constexpr std::size_t nameLimit = 255;

// Header field codes.
enum : std::uint8_t {
    fieldPath = 1,
    fieldInterface = 2,
    fieldMember = 3,
    fieldErrorName = 4,
    fieldReplySerial = 5,
    fieldDestination = 6,
    fieldSender = 7,
    fieldSignature = 8,
    fieldUnixFds = 9,
    lastKnownField = fieldUnixFds,
};

constexpr std::size_t npos = std::string_view::npos;

bool isBasic(char code) {
    return std::string_view("ybnqiuxtdsogh").find(code) != npos;
}

std::size_t alignmentOf(char code) {
    switch (code) {
    case 'n':
    case 'q':
        return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
        return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
        return 8;
    default:
        return 1;
    }
}

std::size_t padded(std::size_t at, std::size_t alignment) {
    return (at + alignment - 1) / alignment * alignment;
}

// Where the complete type starting at `at` ends; npos when it is not one. `arrays` and
// `structs` count the containers it sits in.
std::size_t typeEnd(std::string_view signature, std::size_t at, int arrays, int structs) {
    if (at >= signature.size()) {
        return npos;
    }
    char code = signature[at];
    if (isBasic(code) || code == 'v') {
        return at + 1;
    }
    if (code == 'a') {
        if (++arrays > arrayNesting) {
            return npos;
        }
        if (at + 1 < signature.size() && signature[at + 1] == '{') {
            // A dictionary entry: a basic key and one value, only ever as an array's element.
            if (++structs > structNesting || at + 2 >= signature.size() ||
                !isBasic(signature[at + 2])) {
                return npos;
            }
            auto end = typeEnd(signature, at + 3, arrays, structs);
            if (end == npos || end >= signature.size() || signature[end] != '}') {
                return npos;
            }
            return end + 1;
        }
        return typeEnd(signature, at + 1, arrays, structs);
    }
    if (code == '(') {
        if (++structs > structNesting) {
            return npos;
        }
        auto next = at + 1;
        if (next < signature.size() && signature[next] == ')') {
            return npos;
        }
        while (next < signature.size() && signature[next] != ')') {
            next = typeEnd(signature, next, arrays, structs);
            if (next == npos) {
                return npos;
            }
        }
        return next < signature.size() ? next + 1 : npos;
    }
    return npos;
}

bool validSignature(std::string_view signature) {
    if (signature.size() > signatureLimit) {
        return false;
    }
    for (std::size_t at = 0; at < signature.size();) {
        at = typeEnd(signature, at, 0, 0);
        if (at == npos) {
            return false;
        }
    }
    return true;
}

bool singleCompleteType(std::string_view signature) {
    return !signature.empty() && validSignature(signature) &&
           typeEnd(signature, 0, 0, 0) == signature.size();
}

// Text as the format allows it in a string: UTF-8 without a NUL.
bool allowedText(std::string_view text) {
    return text.find('\0') == npos && isWellFormedUtf8(text);
}

bool allowedName(std::string_view name) {
    return !name.empty() && name.size() <= nameLimit && allowedText(name);
}

// Values in the message's byte order, read between a position and the end of the part (the
// header's array, or the body) they belong to. Positions count from the message's start, which
// is what alignment is relative to.
class Reader {
public:
    Reader(std::string_view message, bool bigEndian, std::size_t at, std::size_t end)
        : bytes_(message.substr(0, end)), big_(bigEndian), at_(at) {}

    std::size_t at() const { return at_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    // Padding is NUL bytes, and must be there.
    bool align(std::size_t alignment) {
        auto next = padded(at_, alignment);
        if (next > bytes_.size()) {
            return false;
        }
        for (; at_ < next; ++at_) {
            if (bytes_[at_] != '\0') {
                return false;
            }
        }
        return true;
    }

    template <typename Unsigned>
    std::optional<Unsigned> number() {
        if (!align(sizeof(Unsigned)) || bytes_.size() - at_ < sizeof(Unsigned)) {
            return std::nullopt;
        }
        Unsigned value = 0;
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
            auto byte = static_cast<Unsigned>(
                static_cast<unsigned char>(bytes_[at_ + (big_ ? i : sizeof(Unsigned) - 1 - i)]));
            value = static_cast<Unsigned>((value << 8) | byte);
        }
        at_ += sizeof(Unsigned);
        return value;
    }

    // A string or an object path: a 32-bit length, the bytes, a NUL.
    std::optional<std::string_view> text() {
        auto length = number<std::uint32_t>();
        return length ? terminated(*length) : std::nullopt;
    }

    // A signature: an 8-bit length, the bytes, a NUL; a valid signature.
    std::optional<std::string_view> signature() {
        auto length = number<std::uint8_t>();
        if (!length) {
            return std::nullopt;
        }
        auto signature = terminated(*length);
        if (!signature || !validSignature(*signature)) {
            return std::nullopt;
        }
        return signature;
    }

    std::optional<bool> boolean() {
        auto value = number<std::uint32_t>();
        if (!value || *value > 1) {
            return std::nullopt;
        }
        return *value == 1;
    }

    // Steps over one value of the complete type at `type[at]`, and `at` past that type.
    // Arrays are stepped over by their length, so no value is ever looked at twice.
    bool skip(std::string_view type, std::size_t& at, int depth) {
        if (depth > depthLimit || at >= type.size()) {
            return false;
        }
        char code = type[at];
        switch (code) {
        case 'y':
            ++at;
            return number<std::uint8_t>().has_value();
        case 'b':
            ++at;
            return boolean().has_value();
        case 'n':
        case 'q':
            ++at;
            return number<std::uint16_t>().has_value();
        case 'i':
        case 'u':
        case 'h':
            ++at;
            return number<std::uint32_t>().has_value();
        case 'x':
        case 't':
        case 'd':
            ++at;
            return number<std::uint64_t>().has_value();
        case 's':
        case 'o':
            ++at;
            return text().has_value();
        case 'g':
            ++at;
            return signature().has_value();
        case 'v': {
            ++at;
            auto inner = signature();
            if (!inner || !singleCompleteType(*inner)) {
                return false;
            }
            std::size_t innerAt = 0;
            return skip(*inner, innerAt, depth + 1);
        }
        case 'a': {
            auto length = number<std::uint32_t>();
            if (!length || *length > arrayLimit || at + 1 >= type.size() ||
                !align(alignmentOf(type[at + 1])) || bytes_.size() - at_ < *length) {
                return false;
            }
            at_ += *length;
            at = typeEnd(type, at, 0, 0);
            return at != npos;
        }
        case '(':
        case '{': {
            const char close = code == '(' ? ')' : '}';
            if (!align(8)) {
                return false;
            }
            ++at;
            while (at < type.size() && type[at] != close) {
                if (!skip(type, at, depth + 1)) {
                    return false;
                }
            }
            if (at >= type.size()) {
                return false;
            }
            ++at;
            return true;
        }
        default:
            return false;
        }
    }

private:
    std::optional<std::string_view> terminated(std::size_t length) {
        if (bytes_.size() - at_ <= length || bytes_[at_ + length] != '\0') {
            return std::nullopt;
        }
        auto text = bytes_.substr(at_, length);
        if (text.find('\0') != npos) {
            return std::nullopt;
        }
        at_ += length + 1;
        return text;
    }

    std::string_view bytes_;
    bool big_;
    std::size_t at_;
};

template <typename Unsigned>
std::optional<Field> integer(Reader& reader) {
    auto value = reader.number<Unsigned>();
    if (!value) {
        return std::nullopt;
    }
    return Field(static_cast<std::int64_t>(*value));
}

template <typename Signed, typename Unsigned>
std::optional<Field> signedInteger(Reader& reader) {
    auto value = reader.number<Unsigned>();
    if (!value) {
        return std::nullopt;
    }
    return Field(static_cast<std::int64_t>(static_cast<Signed>(*value)));
}

// The body's top-level values, `signature` filling it exactly.
std::optional<Fields> bodyOf(Reader& reader, std::string_view signature) {
    Fields fields;
    for (std::size_t at = 0; at < signature.size();) {
        std::optional<Field> field;
        switch (signature[at]) {
        case 's':
        case 'o':
            if (auto text = reader.text()) {
                field = Field(std::string(*text));
            }
            break;
        case 'g':
            if (auto text = reader.signature()) {
                field = Field(std::string(*text));
            }
            break;
        case 'b':
            if (auto flag = reader.boolean()) {
                field = Field(*flag);
            }
            break;
        case 'y':
            field = integer<std::uint8_t>(reader);
            break;
        case 'n':
            field = signedInteger<std::int16_t, std::uint16_t>(reader);
            break;
        case 'q':
            field = integer<std::uint16_t>(reader);
            break;
        case 'i':
            field = signedInteger<std::int32_t, std::uint32_t>(reader);
            break;
        case 'u':
            field = integer<std::uint32_t>(reader);
            break;
        case 'x':
            field = signedInteger<std::int64_t, std::uint64_t>(reader);
            break;
        default: {
            auto end = at;
            if (!reader.skip(signature, end, 0)) {
                return std::nullopt;
            }
            fields.emplace_back(OtherField{});
            at = end;
            continue;
        }
        }
        if (!field) {
            return std::nullopt;
        }
        fields.push_back(std::move(*field));
        ++at;
    }
    if (!reader.atEnd()) {
        return std::nullopt;
    }
    return fields;
}

// The one header field of each code a message may carry, and the type it must have.
char fieldType(std::uint8_t code) {
    switch (code) {
    case fieldPath:
        return 'o';
    case fieldInterface:
    case fieldMember:
    case fieldErrorName:
    case fieldDestination:
    case fieldSender:
        return 's';
    case fieldReplySerial:
    case fieldUnixFds:
        return 'u';
    case fieldSignature:
        return 'g';
    default:
        return '\0';
    }
}

bool readField(Reader& reader, std::uint8_t code, Message& message) {
    if (code == fieldReplySerial || code == fieldUnixFds) {
        auto value = reader.number<std::uint32_t>();
        if (!value || (code == fieldReplySerial && *value == 0)) {
            return false;
        }
        if (code == fieldReplySerial) {
            message.replySerial = *value;
        }
        return true;
    }
    auto text = code == fieldSignature ? reader.signature() : reader.text();
    if (!text) {
        return false;
    }
    std::string* into = nullptr;
    switch (code) {
    case fieldPath:
        into = &message.path;
        break;
    case fieldInterface:
        into = &message.interface;
        break;
    case fieldMember:
        into = &message.member;
        break;
    case fieldErrorName:
        into = &message.errorName;
        break;
    case fieldDestination:
        into = &message.destination;
        break;
    case fieldSender:
        into = &message.sender;
        break;
    default:
        into = &message.signature;
        break;
    }
    into->assign(*text);
    return true;
}

bool hasRequiredFields(const Message& message) {
    switch (message.type) {
    case static_cast<std::uint8_t>(MessageType::methodCall):
        return !message.path.empty() && !message.member.empty();
    case static_cast<std::uint8_t>(MessageType::methodReturn):
        return message.replySerial.has_value();
    case static_cast<std::uint8_t>(MessageType::error):
        return message.replySerial.has_value() && !message.errorName.empty();
    case static_cast<std::uint8_t>(MessageType::signal):
        return !message.path.empty() && !message.interface.empty() && !message.member.empty();
    default:
        return true;
    }
}

std::uint32_t readUint32(std::string_view bytes, std::size_t at, bool big) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        auto byte = static_cast<unsigned char>(bytes[at + (big ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// Little-endian values, aligned from the start of what is written (a message's start, or its
// body's, which starts at a multiple of 8).
class Writer {
public:
    void align(std::size_t alignment) { bytes_.resize(padded(bytes_.size(), alignment), '\0'); }
    void byte(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void uint32(std::uint32_t value) {
        align(4);
        for (int shift = 0; shift < 32; shift += 8) {
            byte(static_cast<std::uint8_t>((value >> shift) & 0xFF));
        }
    }
    void text(std::string_view value) {
        uint32(static_cast<std::uint32_t>(value.size()));
        bytes_.append(value);
        bytes_.push_back('\0');
    }
    void signature(std::string_view value) {
        byte(static_cast<std::uint8_t>(value.size()));
        bytes_.append(value);
        bytes_.push_back('\0');
    }
    // A header field holding a string, an object path or a signature.
    void field(std::uint8_t code, char type, std::string_view value) {
        align(8);
        byte(code);
        signature(std::string_view(&type, 1));
        if (type == 'g') {
            signature(value);
        } else {
            text(value);
        }
    }
    void field(std::uint8_t code, std::uint32_t value) {
        align(8);
        byte(code);
        signature("u");
        uint32(value);
    }
    void patch(std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// The fixed header, `fields` writing the header fields after it, then the body.
template <typename WriteFields>
std::optional<std::string> message(MessageType type, std::uint8_t flags, std::uint32_t serial,
                                   WriteFields writeFields, const std::string& body) {
    Writer header;
    header.byte('l');
    header.byte(static_cast<std::uint8_t>(type));
    header.byte(flags);
    header.byte(1);
    header.uint32(static_cast<std::uint32_t>(body.size()));
    header.uint32(serial);
    header.uint32(0);
    writeFields(header);
    auto fieldsLength = header.bytes().size() - fixedHeaderSize;
    header.align(8);
    if (header.bytes().size() + body.size() > messageLimit) {
        return std::nullopt;
    }
    header.patch(12, static_cast<std::uint32_t>(fieldsLength));
    header.bytes().append(body);
    return std::move(header.bytes());
}

} // namespace

std::optional<std::string> methodCall(std::uint32_t serial, const CallTarget& target,
                                      const std::vector<std::string>& args, std::uint8_t flags) {
    if (!allowedName(target.destination) || !target.path.starts_with('/') ||
        !allowedText(target.path) || !allowedName(target.member) ||
        (!target.interface.empty() && !allowedName(target.interface)) ||
        args.size() > signatureLimit) {
        return std::nullopt;
    }
    Writer body;
    for (const auto& arg : args) {
        if (!allowedText(arg) || arg.size() > messageLimit) {
            return std::nullopt;
        }
        body.text(arg);
        if (body.bytes().size() > messageLimit) {
            return std::nullopt;
        }
    }
    const std::string signature(args.size(), 's');
    return message(
        MessageType::methodCall, flags, serial,
        [&](Writer& header) {
            header.field(fieldPath, 'o', target.path);
            header.field(fieldMember, 's', target.member);
            if (!target.interface.empty()) {
                header.field(fieldInterface, 's', target.interface);
            }
            header.field(fieldDestination, 's', target.destination);
            if (!signature.empty()) {
                header.field(fieldSignature, 'g', signature);
            }
        },
        body.bytes());
}

std::string methodReturn(std::uint32_t serial, std::uint32_t replySerial,
                         std::string_view destination) {
    auto bytes = message(MessageType::methodReturn, noReplyExpected, serial,
                         [&](Writer& header) {
                             header.field(fieldReplySerial, replySerial);
                             if (allowedName(destination)) {
                                 header.field(fieldDestination, 's', destination);
                             }
                         },
                         {});
    return bytes ? std::move(*bytes) : std::string();
}

std::optional<std::string> errorReturn(std::uint32_t serial, std::uint32_t replySerial,
                                       std::string_view destination, std::string_view name,
                                       std::string_view text) {
    if (!allowedName(name) || !allowedText(text) || text.size() > messageLimit / 2) {
        return std::nullopt;
    }
    Writer body;
    body.text(text);
    return message(
        MessageType::error, noReplyExpected, serial,
        [&](Writer& header) {
            header.field(fieldErrorName, 's', name);
            header.field(fieldReplySerial, replySerial);
            if (allowedName(destination)) {
                header.field(fieldDestination, 's', destination);
            }
            header.field(fieldSignature, 'g', "s");
        },
        body.bytes());
}

std::optional<std::size_t> messageLength(std::string_view start) {
    if (start.size() < fixedHeaderSize || (start[0] != 'l' && start[0] != 'B') || start[3] != 1) {
        return std::nullopt;
    }
    const bool big = start[0] == 'B';
    const std::uint64_t body = readUint32(start, 4, big);
    const std::uint64_t fields = readUint32(start, 12, big);
    if (fields > arrayLimit) {
        return std::nullopt;
    }
    const auto total = fixedHeaderSize + padded(static_cast<std::size_t>(fields), 8) + body;
    if (total > messageLimit) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(total);
}

std::optional<Message> readMessage(std::string_view bytes) {
    auto length = messageLength(bytes);
    if (!length || *length != bytes.size()) {
        return std::nullopt;
    }
    const bool big = bytes[0] == 'B';
    Message message;
    message.type = static_cast<std::uint8_t>(bytes[1]);
    message.flags = static_cast<std::uint8_t>(bytes[2]);
    message.serial = readUint32(bytes, 8, big);
    if (message.type == 0 || message.serial == 0) {
        return std::nullopt;
    }
    const auto bodyLength = readUint32(bytes, 4, big);
    const auto fieldsEnd = fixedHeaderSize + readUint32(bytes, 12, big);

    Reader header(bytes, big, fixedHeaderSize, fieldsEnd);
    std::bitset<lastKnownField + 1> seen;
    while (!header.atEnd()) {
        // Each field starts at a multiple of 8; the array's length ends with its last field.
        if (!header.align(8) || header.atEnd()) {
            return std::nullopt;
        }
        auto code = header.number<std::uint8_t>();
        auto type = code ? header.signature() : std::nullopt;
        if (!type || !singleCompleteType(*type)) {
            return std::nullopt;
        }
        if (auto expected = fieldType(*code); expected != '\0') {
            if (seen[*code] || *type != std::string_view(&expected, 1) ||
                !readField(header, *code, message)) {
                return std::nullopt;
            }
            seen[*code] = true;
        } else {
            // A field of a code the format may add later: stepped over.
            std::size_t at = 0;
            if (!header.skip(*type, at, 0)) {
                return std::nullopt;
            }
        }
    }
    if (!hasRequiredFields(message)) {
        return std::nullopt;
    }

    const auto bodyStart = padded(fieldsEnd, 8);
    Reader padding(bytes, big, fieldsEnd, bodyStart);
    if (!padding.align(8)) {
        return std::nullopt;
    }
    Reader body(bytes, big, bodyStart, bodyStart + bodyLength);
    auto fields = bodyOf(body, message.signature);
    if (!fields) {
        return std::nullopt;
    }
    message.body = std::move(*fields);
    return message;
}

AuthReply readAuthReply(std::string_view bytes) {
    // The longest answer: a DATA line, then OK and a 32-digit id, with room to spare.
    constexpr std::size_t answerLimit = 256;
    std::size_t at = 0;
    bool challenged = false;
    for (;;) {
        auto end = bytes.find("\r\n", at);
        // The answer's lines are printable ASCII: anything else (a message sent without an
        // answer, say) is no answer, however far it goes.
        auto line = bytes.substr(at, end == npos ? npos : end - at);
        bool printable = std::all_of(line.begin(), line.end(),
                                     [](char c) { return (c >= ' ' && c <= '~') || c == '\r'; });
        if (!printable || (end == npos && bytes.size() > answerLimit) ||
            (end != npos && end > answerLimit)) {
            return {AuthReply::State::refused, 0, {}};
        }
        if (end == npos) {
            return {AuthReply::State::reading, 0, {}};
        }
        at = end + 2;
        if (line == "DATA" && !challenged) {
            challenged = true;
            continue;
        }
        constexpr std::string_view ok = "OK ";
        auto guid = line.starts_with(ok) ? line.substr(ok.size()) : std::string_view();
        bool hex = guid.size() == 32 &&
                   guid.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
        if (!hex) {
            return {AuthReply::State::refused, 0, {}};
        }
        return {AuthReply::State::accepted, at, std::string(guid)};
    }
}

} // namespace focusline::dbus
