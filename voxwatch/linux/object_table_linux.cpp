#include "object_table_linux.hpp"

#include "capturing.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

namespace voxwatch {
namespace {

// The first object id after the system object.
constexpr AudioObjectID firstObject = systemObject + 1;

} // namespace

std::size_t ObjectTable::KeyHash::operator()(const Key& key) const {
    const auto& [object, selector, scope] = key;
    const std::uint64_t mixed =
        (std::uint64_t{object} << 32 | selector) ^ (std::uint64_t{scope} * 0x9E3779B97F4A7C15u);
    return std::hash<std::uint64_t>{}(mixed);
}

void ObjectTable::set(AudioObjectID object, Selector selector, Scope scope,
                      std::vector<std::uint32_t> values) {
    objects_.insert(object);
    properties_[Key{object, selector, scope}] = std::move(values);
}

Status ObjectTable::find(AudioObjectID object, const PropertyAddress& address,
                         const std::vector<std::uint32_t>*& values) const {
    if (!objects_.contains(object)) {
        return badObject;
    }
    auto property = properties_.find(Key{object, address.selector, address.scope});
    // Properties exist only at the main element, so another element number is reported as an
    // unknown property.
    if (property == properties_.end() || address.element != elementMain) {
        return unknownProperty;
    }
    values = &property->second;
    return noErr;
}

Status ObjectTable::dataSize(AudioObjectID object, const PropertyAddress& address,
                             std::uint32_t& size) const {
    const std::vector<std::uint32_t>* values = nullptr;
    const Status status = find(object, address, values);
    if (status == noErr) {
        size = static_cast<std::uint32_t>(values->size() * sizeof(std::uint32_t));
    }
    return status;
}

Status ObjectTable::data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                         void* out) const {
    const std::vector<std::uint32_t>* values = nullptr;
    const Status status = find(object, address, values);
    if (status != noErr) {
        return status;
    }
    const std::size_t fitting = std::min<std::size_t>(size / sizeof(std::uint32_t), values->size());
    // With nothing to copy, the list's data pointer may be null, which memcpy is not specified to
    // accept even for zero bytes.
    if (fitting > 0) {
        std::memcpy(out, values->data(), fitting * sizeof(std::uint32_t));
    }
    size = static_cast<std::uint32_t>(fitting * sizeof(std::uint32_t));
    return noErr;
}

// Position i gets id 2 + i, which keeps the list clear of the system object's id, 1.
std::vector<std::uint32_t> objectIds(std::size_t count) {
    std::vector<std::uint32_t> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        result[i] = firstObject + static_cast<std::uint32_t>(i);
    }
    return result;
}

std::uint32_t flagValue(bool value) {
    return value ? 1u : 0u;
}

} // namespace voxwatch
