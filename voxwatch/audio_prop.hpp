#pragma once

// The reader every audio property of voxwatch goes through. The platform's read is two steps
// (ask for the size, then fetch into a buffer of that size); `prop` wraps both and turns every
// failure into an empty list, so its callers never see a status code.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace voxwatch {

using AudioObjectID = std::uint32_t;
using Selector = std::uint32_t;
using Scope = std::uint32_t;
using Element = std::uint32_t;
using Status = std::int32_t;

inline constexpr Status noErr = 0;

// The 32-bit value whose bytes, from the most significant down, are the four characters.
consteval std::uint32_t fourCC(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr Scope scopeGlobal = fourCC("glob");
inline constexpr Element elementMain = 0;

// Selector, scope and element, in the order the platform lays them out.
struct PropertyAddress {
    Selector selector = 0;
    Scope scope = 0;
    Element element = elementMain;

    friend bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
};

// The platform's two reads. `dataSize` stores the property's size in bytes in `size`;
// `data` receives the room offered in `size`, writes at most that many bytes to `out` and
// stores back how many it wrote. Both return noErr on success.
template <class Reads>
concept PropertyReads = requires(Reads& reads, AudioObjectID object, const PropertyAddress& address,
                                 std::uint32_t& size, void* out) {
    { reads.dataSize(object, address, size) } -> std::same_as<Status>;
    { reads.data(object, address, size, out) } -> std::same_as<Status>;
};

// The list element types the reader can fill: plain values copied byte for byte.
template <class T>
concept PropertyElement = std::is_trivially_copyable_v<T> && std::copy_constructible<T>;

// The value of property `selector` in `scope` of `object` as a list of `T`, every element set
// to `fill` before the platform writes into it. Empty when the property is empty, smaller
// than one element, or when either read fails.
template <PropertyElement T, PropertyReads Reads>
std::vector<T> prop(Reads& reads, AudioObjectID object, Selector selector, Scope scope, T fill) {
    const PropertyAddress address{selector, scope, elementMain};
    std::uint32_t size = 0;
    if (reads.dataSize(object, address, size) != noErr || size == 0) {
        return {};
    }
    // A trailing part of an element is dropped, and the room offered below never exceeds
    // the whole elements the buffer holds, whatever size the platform reported.
    const std::size_t count = size / sizeof(T);
    if (count == 0) {
        return {};
    }
    std::vector<T> buffer(count, fill);
    size = static_cast<std::uint32_t>(count * sizeof(T));
    if (reads.data(object, address, size, buffer.data()) != noErr) {
        return {};
    }
    // The byte count written back is not consulted: elements beyond it keep `fill`.
    return buffer;
}

// The same read in the global scope.
template <PropertyElement T, PropertyReads Reads>
std::vector<T> prop(Reads& reads, AudioObjectID object, Selector selector, T fill) {
    return prop<T>(reads, object, selector, scopeGlobal, fill);
}

} // namespace voxwatch
