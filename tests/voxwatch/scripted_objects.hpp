/*
 * Plays the platform's side of a property read from canned lists, so a test can run the decision
 * without an audio system. A test fills the map through `give`, passes the object to `prop` or to
 * the code above it, and then compares `reads()` with the sequence it expects. `dataSize` and
 * `data` look the list up by the same key, but only `dataSize` adds to the log, since `prop` asks
 * for the size once for each property.
 */
#pragma once

// Audio objects for the decision's tests: each property is a list of values or a failure,
// and every property read (one per size query) is recorded in order.

#include "audio_prop.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <tuple>
#include <vector>

namespace voxwatch::testing_support {

struct Read {
    AudioObjectID object = 0;
    Selector selector = 0;
    Scope scope = 0;

    friend bool operator==(const Read&, const Read&) = default;
    // Prints both codes as characters from the top byte down, undoing `fourCC`, so a read of the
    // device list shows as {1 dev# glob}.
    friend std::ostream& operator<<(std::ostream& out, const Read& r) {
        auto code = [&](std::uint32_t c) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                out << static_cast<char>((c >> shift) & 0xFF);
            }
        };
        out << "{" << r.object << " ";
        code(r.selector);
        out << " ";
        code(r.scope);
        return out << "}";
    }
};

constexpr Status readFailed = static_cast<Status>(fourCC("!obj"));

class ScriptedObjects {
public:
    // Reads of this property return `values`; a property never given fails.
    void give(AudioObjectID object, Selector selector, Scope scope,
              std::vector<std::uint32_t> values) {
        values_[{object, selector, scope}] = std::move(values);
    }

    const std::vector<Read>& reads() const { return reads_; }

    Status dataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
        // The read is logged before the lookup, so one that fails still shows in the sequence.
        reads_.push_back({object, address.selector, address.scope});
        const auto* values = find(object, address);
        if (!values) {
            return readFailed;
        }
        size = static_cast<std::uint32_t>(values->size() * 4);
        return noErr;
    }

    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) {
        const auto* values = find(object, address);
        if (!values) {
            return readFailed;
        }
        // The copy is cut to the smaller of the room offered and the bytes stored: room for 4 with
        // two values stored copies 4.
        const std::size_t bytes = std::min<std::size_t>(size, values->size() * 4);
        std::memcpy(out, values->data(), bytes);
        size = static_cast<std::uint32_t>(bytes);
        return noErr;
    }

private:
    const std::vector<std::uint32_t>* find(AudioObjectID object, const PropertyAddress& address) {
        if (address.element != 0) {
            return nullptr;
        }
        auto it = values_.find({object, address.selector, address.scope});
        return it == values_.end() ? nullptr : &it->second;
    }

    std::map<std::tuple<AudioObjectID, Selector, Scope>, std::vector<std::uint32_t>> values_;
    std::vector<Read> reads_;
};

} // namespace voxwatch::testing_support
