#pragma once

// Audio objects made up from plain facts, for systems whose sound stack has no audio object
// model of its own. The table answers the two property reads as the platform's audio objects
// do, so the decision runs unchanged on top of it.

#include "audio_prop.hpp"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace voxwatch {

// Status of a read of an object the table does not hold ("!obj"), and of a property that
// object does not have ("who?").
inline constexpr Status badObject = static_cast<Status>(fourCC("!obj"));
inline constexpr Status unknownProperty = static_cast<Status>(fourCC("who?"));

class ObjectTable {
public:
    // Gives `object` the property `selector` in `scope` (element 0) with these values.
    void set(AudioObjectID object, Selector selector, Scope scope,
             std::vector<std::uint32_t> values);

    Status dataSize(AudioObjectID object, const PropertyAddress& address,
                    std::uint32_t& size) const;
    // Writes as many whole values as the room in `size` holds and stores the bytes written.
    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) const;

private:
    Status find(AudioObjectID object, const PropertyAddress& address,
                const std::vector<std::uint32_t>*& values) const;

    // The ids are the table's own (made up one after another), so hashing them is safe from
    // whatever a peer sends; a server listing many objects costs a look-up each.
    using Key = std::tuple<AudioObjectID, Selector, Scope>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    std::unordered_map<Key, std::vector<std::uint32_t>, KeyHash> properties_;
    std::unordered_set<AudioObjectID> objects_;
};

// The ids given to `count` made-up objects, the first one after the system object.
std::vector<std::uint32_t> objectIds(std::size_t count);

// A Boolean property's value.
std::uint32_t flagValue(bool value);

} // namespace voxwatch
