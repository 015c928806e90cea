#include "replies_x11.hpp"

#include <cstddef>
#include <cstring>

namespace handpulse::x11 {
namespace {

// A cursor over the bytes of one answer; every read is checked against what is left.
class Reader {
public:
    explicit Reader(Bytes bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    bool has(std::size_t size) const { return at_ <= bytes_.size() && bytes_.size() - at_ >= size; }
    std::size_t at() const { return at_; }

    // The number stored `offset` bytes past the cursor; the caller has checked has().
    template <typename Number>
    Number peek(std::size_t offset) const {
        Number value{};
        std::memcpy(&value, bytes_.data() + at_ + offset, sizeof value);
        return value;
    }
    bool skip(std::size_t size) {
        if (!has(size)) {
            return false;
        }
        at_ += size;
        return true;
    }

private:
    Bytes bytes_;
    std::size_t at_;
};

constexpr std::size_t padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

// Connection set-up: its fixed part, then the vendor text, the pixmap formats and the screens,
// each screen followed by its depths and their visuals.
constexpr std::size_t setupFixed = 40;
constexpr std::size_t formatSize = 8;
constexpr std::size_t screenFixed = 40;
constexpr std::size_t depthFixed = 8;
constexpr std::size_t visualSize = 24;

// Steps over one screen and its depths; false when they do not lie whole within the set-up.
bool skipScreen(Reader& setup) {
    if (!setup.has(screenFixed)) {
        return false;
    }
    auto depths = setup.peek<std::uint8_t>(39);
    setup.skip(screenFixed);
    for (unsigned depth = 0; depth < depths; ++depth) {
        if (!setup.has(depthFixed)) {
            return false;
        }
        auto visuals = setup.peek<std::uint16_t>(2);
        if (!setup.skip(depthFixed + std::size_t{visuals} * visualSize)) {
            return false;
        }
    }
    return true;
}

// XIQueryDevice: a 32-byte header, then per device a 12-byte head, its name padded to four
// bytes and its classes, each class as long as its length field says (in four-byte units).
constexpr std::size_t replyHeader = 32;
constexpr std::size_t deviceFixed = 12;
constexpr std::size_t classHeader = 6;
constexpr std::size_t scrollClassSize = 24;
constexpr std::uint16_t masterPointer = 1;
constexpr std::uint16_t masterKeyboard = 2;
constexpr std::uint16_t scrollClass = 3;

// Reads one device and steps over it; nothing when it does not lie whole within the reply.
std::optional<DeviceInfo> readDevice(Reader& reply) {
    if (!reply.has(deviceFixed)) {
        return std::nullopt;
    }
    DeviceInfo device;
    device.id = reply.peek<std::uint16_t>(0);
    auto type = reply.peek<std::uint16_t>(2);
    device.master = type == masterPointer || type == masterKeyboard;
    auto classes = reply.peek<std::uint16_t>(6);
    auto nameLength = reply.peek<std::uint16_t>(8);
    if (!reply.skip(deviceFixed + padded(nameLength))) {
        return std::nullopt;
    }
    for (unsigned i = 0; i < classes; ++i) {
        if (!reply.has(classHeader)) {
            return std::nullopt;
        }
        std::size_t length = std::size_t{reply.peek<std::uint16_t>(2)} * 4;
        // A class shorter than its own header would not move the walk on.
        if (length < classHeader || !reply.has(length)) {
            return std::nullopt;
        }
        if (reply.peek<std::uint16_t>(0) == scrollClass && length >= scrollClassSize) {
            device.scrollAxes.push_back(reply.peek<std::uint16_t>(6));
        }
        reply.skip(length);
    }
    return device;
}

} // namespace

std::optional<std::uint32_t> rootWindow(Bytes setup, int screen) {
    Reader fixed(setup);
    if (screen < 0 || !fixed.has(setupFixed)) {
        return std::nullopt;
    }
    auto vendorLength = fixed.peek<std::uint16_t>(24);
    auto screens = fixed.peek<std::uint8_t>(28);
    auto formats = fixed.peek<std::uint8_t>(29);
    if (screen >= screens) {
        return std::nullopt;
    }
    Reader walk(setup);
    if (!walk.skip(setupFixed + padded(vendorLength) + std::size_t{formats} * formatSize)) {
        return std::nullopt;
    }
    for (int i = 0; i < screen; ++i) {
        if (!skipScreen(walk)) {
            return std::nullopt;
        }
    }
    if (!walk.has(screenFixed)) {
        return std::nullopt;
    }
    return walk.peek<std::uint32_t>(0);
}

std::vector<DeviceInfo> deviceList(Bytes reply) {
    std::vector<DeviceInfo> devices;
    Reader header(reply);
    if (!header.has(replyHeader)) {
        return devices;
    }
    auto count = header.peek<std::uint16_t>(8);
    Reader walk(reply, replyHeader);
    for (unsigned i = 0; i < count; ++i) {
        auto device = readDevice(walk);
        if (!device) {
            break;
        }
        devices.push_back(std::move(*device));
    }
    return devices;
}

std::optional<std::size_t> wholePackets(Bytes stream, std::size_t maxPacket) {
    constexpr std::uint8_t reply = 1;
    constexpr std::uint8_t genericEvent = 35;
    constexpr std::size_t head = 32;
    Reader walk(stream);
    for (;;) {
        if (!walk.has(head)) {
            return walk.at();
        }
        auto type = walk.peek<std::uint8_t>(0);
        std::size_t size = head;
        // The top bit of an event's type says it was sent by a client; a reply has none.
        if (type == reply || (type & 0x7F) == genericEvent) {
            size += std::size_t{walk.peek<std::uint32_t>(4)} * 4;
        }
        if (size > maxPacket) {
            return std::nullopt;
        }
        if (!walk.has(size)) {
            return walk.at();
        }
        walk.skip(size);
    }
}

bool firstItemSet(Bytes reply) {
    Reader header(reply);
    if (!header.has(replyHeader + 1)) {
        return false;
    }
    auto items = header.peek<std::uint32_t>(16);
    auto format = header.peek<std::uint8_t>(20);
    return format == 8 && items > 0 && header.peek<std::uint8_t>(replyHeader) != 0;
}

} // namespace handpulse::x11
