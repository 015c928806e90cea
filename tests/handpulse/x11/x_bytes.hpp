#pragma once

// X protocol answers written byte by byte, in this machine's byte order as the connection asks
// for it: what the reply readers are tested with and what the stand-in server sends. Each
// builder writes the layout a real server writes; tests bend the results to make bogus ones.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace handpulse::testing {

class XBytes {
public:
    XBytes& u8(std::uint8_t value) { return put(value); }
    XBytes& u16(std::uint16_t value) { return put(value); }
    XBytes& u32(std::uint32_t value) { return put(value); }
    XBytes& zeros(std::size_t count) {
        bytes_.resize(bytes_.size() + count, 0);
        return *this;
    }
    // The text and zeros up to the next multiple of four bytes.
    XBytes& text(const std::string& text) {
        copy(text.data(), text.size());
        return zeros((4 - text.size() % 4) % 4);
    }
    XBytes& append(const std::vector<std::uint8_t>& more) {
        copy(more.data(), more.size());
        return *this;
    }
    // Overwrites the number at `offset`.
    template <typename Number>
    XBytes& set(std::size_t offset, Number value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    template <typename Number>
    XBytes& put(Number value) {
        copy(&value, sizeof value);
        return *this;
    }
    // By resizing and copying: GCC 12 reports inserting a few bytes into a vector as an
    // overflow at -O3, a false positive.
    void copy(const void* data, std::size_t size) {
        std::size_t at = bytes_.size();
        bytes_.resize(at + size);
        if (size > 0) {
            std::memcpy(bytes_.data() + at, data, size);
        }
    }

    std::vector<std::uint8_t> bytes_;
};

// Device types and the class types the readers look at, as the XInput protocol numbers them.
inline constexpr std::uint16_t masterPointerType = 1;
inline constexpr std::uint16_t masterKeyboardType = 2;
inline constexpr std::uint16_t slavePointerType = 3;
inline constexpr std::uint16_t slaveKeyboardType = 4;
inline constexpr std::uint16_t keyClassType = 0;
inline constexpr std::uint16_t valuatorClassType = 2;
inline constexpr std::uint16_t scrollClassType = 3;

// A scroll class for valuator `axis` (24 bytes).
inline std::vector<std::uint8_t> scrollClass(std::uint16_t axis, std::uint16_t source = 0) {
    return XBytes()
        .u16(scrollClassType)
        .u16(6)
        .u16(source)
        .u16(axis)
        .u16(1) // vertical
        .zeros(2)
        .u32(0)
        .u32(1)
        .u32(0)
        .bytes();
}

// A valuator class for valuator `axis` (44 bytes).
inline std::vector<std::uint8_t> valuatorClass(std::uint16_t axis, std::uint16_t source = 0) {
    return XBytes()
        .u16(valuatorClassType)
        .u16(11)
        .u16(source)
        .u16(axis)
        .u32(0) // label
        .zeros(32)
        .bytes();
}

// A key class with `keys` key codes.
inline std::vector<std::uint8_t> keyClass(std::uint16_t keys, std::uint16_t source = 0) {
    XBytes bytes;
    bytes.u16(keyClassType).u16(static_cast<std::uint16_t>(2 + keys)).u16(source).u16(keys);
    for (std::uint16_t key = 0; key < keys; ++key) {
        bytes.u32(8U + key);
    }
    return bytes.bytes();
}

struct DeviceDescription {
    std::uint16_t id = 0;
    std::uint16_t type = slavePointerType;
    std::string name;
    std::vector<std::vector<std::uint8_t>> classes;
};

// One device of an XIQueryDevice reply.
inline std::vector<std::uint8_t> deviceInfo(const DeviceDescription& device) {
    XBytes bytes;
    bytes.u16(device.id)
        .u16(device.type)
        .u16(0) // attachment
        .u16(static_cast<std::uint16_t>(device.classes.size()))
        .u16(static_cast<std::uint16_t>(device.name.size()))
        .u8(1) // enabled
        .u8(0)
        .text(device.name);
    for (const auto& deviceClass : device.classes) {
        bytes.append(deviceClass);
    }
    return bytes.bytes();
}

// A reply's 32-byte header with its length field filled in for `body`, then the body.
inline std::vector<std::uint8_t> reply(std::uint16_t sequence,
                                       const std::vector<std::uint8_t>& fields,
                                       const std::vector<std::uint8_t>& body) {
    XBytes bytes;
    bytes.zeros(32).set<std::uint8_t>(0, 1).set(2, sequence);
    bytes.set(4, static_cast<std::uint32_t>(body.size() / 4));
    for (std::size_t i = 0; i < fields.size() && 8 + i < 32; ++i) {
        bytes.set(8 + i, fields[i]);
    }
    return bytes.append(body).bytes();
}

// An XIQueryDevice reply naming `count` devices, its body the given device infos.
inline std::vector<std::uint8_t> queryDeviceReply(std::uint16_t count,
                                                  const std::vector<std::uint8_t>& infos,
                                                  std::uint16_t sequence = 0) {
    return reply(sequence, XBytes().u16(count).bytes(), infos);
}

// An XIGetProperty reply of `count` items of `format` bits, followed by `data`.
inline std::vector<std::uint8_t> propertyReply(std::uint8_t format, std::uint32_t count,
                                               const std::vector<std::uint8_t>& data,
                                               std::uint16_t sequence = 0) {
    std::vector<std::uint8_t> body = data;
    body.resize((body.size() + 3) / 4 * 4, 0);
    std::uint32_t integer = 19; // the INTEGER type
    return reply(sequence, XBytes().u32(integer).u32(0).u32(count).u8(format).bytes(), body);
}

struct ScreenDescription {
    std::uint32_t root = 0;
    std::vector<std::uint16_t> visualsPerDepth; // one depth per entry, with that many visuals
};

// A server's answer to the connection request: the 8-byte header with the length filled in,
// then the vendor, `formats` pixmap formats and the screens.
inline std::vector<std::uint8_t> connectionSetup(const std::vector<ScreenDescription>& screens,
                                                 const std::string& vendor = "stand-in",
                                                 std::uint8_t formats = 1) {
    XBytes bytes;
    bytes.u8(1).u8(0).u16(11).u16(0).u16(0); // success, protocol 11.0, length
    bytes
        .u32(1)          // release
        .u32(0x00400000) // resource id base
        .u32(0x001FFFFF) // resource id mask
        .u32(0)          // motion buffer
        .u16(static_cast<std::uint16_t>(vendor.size()))
        .u16(0xFFFF) // longest request, in words
        .u8(static_cast<std::uint8_t>(screens.size()))
        .u8(formats)
        .u8(0)  // image byte order: least significant first
        .u8(0)  // bitmap bit order
        .u8(32) // scanline unit
        .u8(32) // scanline pad
        .u8(8)  // lowest key code
        .u8(255)
        .zeros(4)
        .text(vendor);
    for (std::uint8_t i = 0; i < formats; ++i) {
        bytes.u8(24).u8(32).u8(32).zeros(5);
    }
    for (const ScreenDescription& screen : screens) {
        bytes.u32(screen.root).u32(0x20).u32(0xFFFFFF).u32(0).u32(0);
        bytes.u16(640).u16(480).u16(170).u16(127).u16(1).u16(1);
        bytes.u32(0x21).u8(0).u8(0).u8(24);
        bytes.u8(static_cast<std::uint8_t>(screen.visualsPerDepth.size()));
        for (std::uint16_t visuals : screen.visualsPerDepth) {
            bytes.u8(24).u8(0).u16(visuals).zeros(4);
            for (std::uint16_t v = 0; v < visuals; ++v) {
                bytes.u32(0x21U + v).u8(4).u8(8).u16(256);
                bytes.u32(0xFF0000).u32(0xFF00).u32(0xFF).zeros(4);
            }
        }
    }
    bytes.set<std::uint16_t>(6, static_cast<std::uint16_t>((bytes.size() - 8) / 4));
    return bytes.bytes();
}

} // namespace handpulse::testing
