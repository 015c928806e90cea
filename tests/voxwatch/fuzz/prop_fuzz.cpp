// The property reader against a platform whose every answer comes from the fuzzer: any
// statuses, any property size, a data read that writes any number of bytes up to the room it
// is offered and reports back any byte count, shorter or longer than what it wrote. Checked for
// lists of 1-, 4-, 8-, 7- and 12-byte elements: the reads made, the room offered (never more
// than the buffer holds; AddressSanitizer catches any write past it), the list's length, and
// its bytes, which are those written and otherwise the fill value.

#include "audio_prop.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace voxwatch {
namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

// Seven bytes with no padding: a stride that divides no usual property size.
struct Odd {
    unsigned char bytes[7];
};
static_assert(sizeof(Odd) == 7);

struct Triple {
    std::uint32_t a, b, c;
};
static_assert(sizeof(Triple) == 12);

// The reader allocates what the size query reports; this keeps each run quick. Property sizes
// are a few dozen bytes in practice.
constexpr std::uint32_t largestSize = 1u << 16;

// Noted by the platform for the checks.
struct Seen {
    int sizeQueries = 0;
    int dataReads = 0;
    AudioObjectID object = 0;
    PropertyAddress address;
    bool sameAddress = true;
    std::uint32_t sizeGoingIn = 0;
    std::uint32_t reported = 0; // size query: the size given back
    Status sizeStatus = noErr;
    std::uint32_t room = 0; // data read: the size going in
    Status dataStatus = noErr;
    std::vector<unsigned char> before;
    std::vector<unsigned char> written;
};

class FuzzedPlatform {
public:
    explicit FuzzedPlatform(FuzzedDataProvider& data) : data_(data) {}

    Status dataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
        ++seen.sizeQueries;
        seen.object = object;
        seen.address = address;
        seen.sizeGoingIn = size;
        seen.reported = data_.ConsumeIntegralInRange<std::uint32_t>(0, largestSize);
        size = seen.reported;
        seen.sizeStatus = status();
        return seen.sizeStatus;
    }

    Status data(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                void* out) {
        ++seen.dataReads;
        seen.sameAddress = object == seen.object && address == seen.address;
        seen.room = size;
        auto* bytes = static_cast<unsigned char*>(out);
        seen.before.assign(bytes, bytes + size);
        // Up to the room offered, and often all of it, so a buffer smaller than the room
        // would be overrun.
        const std::uint32_t count =
            data_.ConsumeBool() ? size : data_.ConsumeIntegralInRange<std::uint32_t>(0, size);
        seen.written = data_.ConsumeBytes<unsigned char>(count);
        seen.written.resize(count, 0xA5);
        if (count > 0) {
            std::memcpy(out, seen.written.data(), count);
        }
        // What comes back may be anything: the count written, less, or far more.
        switch (data_.ConsumeIntegralInRange(0, 2)) {
        case 0:
            size = count;
            break;
        case 1:
            size = data_.ConsumeIntegralInRange<std::uint32_t>(0, count);
            break;
        default:
            size = data_.ConsumeIntegral<std::uint32_t>();
            break;
        }
        seen.dataStatus = status();
        return seen.dataStatus;
    }

    Seen seen;

private:
    // Mostly success, else any status at all.
    Status status() { return data_.ConsumeBool() ? noErr : data_.ConsumeIntegral<Status>(); }

    FuzzedDataProvider& data_;
};

template <class T>
std::vector<unsigned char> bytesOf(const T* values, std::size_t count) {
    std::vector<unsigned char> bytes(count * sizeof(T));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), values, bytes.size());
    }
    return bytes;
}

template <class T>
void checkRead(FuzzedDataProvider& data) {
    const auto fillBytes = data.ConsumeBytes<unsigned char>(sizeof(T));
    T fill{};
    if (!fillBytes.empty()) {
        std::memcpy(&fill, fillBytes.data(), fillBytes.size());
    }
    const unsigned char* fillByte = reinterpret_cast<const unsigned char*>(&fill);
    const auto object = data.ConsumeIntegral<AudioObjectID>();
    const auto selector = data.ConsumeIntegral<Selector>();
    const bool globalByDefault = data.ConsumeBool();
    const Scope scope = globalByDefault ? scopeGlobal : data.ConsumeIntegral<Scope>();

    FuzzedPlatform platform(data);
    const std::vector<T> list = globalByDefault ? prop<T>(platform, object, selector, fill)
                                                : prop<T>(platform, object, selector, scope, fill);
    const Seen& seen = platform.seen;

    require(seen.sizeQueries == 1, "one size query");
    require(seen.object == object, "the object asked about");
    require(seen.address == (PropertyAddress{selector, scope, elementMain}),
            "selector, scope and element 0");
    require(seen.sizeGoingIn == 0, "size set to 0 before the size query");

    const std::size_t count = seen.reported / sizeof(T);
    if (seen.sizeStatus != noErr || count == 0) {
        // A failed size query, a size of 0, or less than one element: nothing more is read.
        require(seen.dataReads == 0, "no data read");
        require(list.empty(), "empty list without a data read");
        return;
    }
    require(seen.dataReads == 1, "one data read");
    require(seen.sameAddress, "the data read uses the size query's address");
    require(seen.room == count * sizeof(T), "room offered is the whole elements exactly");
    for (std::size_t i = 0; i < seen.room; ++i) {
        require(seen.before[i] == fillByte[i % sizeof(T)], "buffer filled before the data read");
    }
    if (seen.dataStatus != noErr) {
        require(list.empty(), "empty list after a failed data read");
        return;
    }
    // The byte count reported back does not matter: the list has all count elements.
    require(list.size() == count, "count elements after a successful read");
    const std::vector<unsigned char> got = bytesOf(list.data(), list.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const unsigned char expected =
            i < seen.written.size() ? seen.written[i] : fillByte[i % sizeof(T)];
        require(got[i] == expected, "written bytes, and the fill value beyond them");
    }
}

} // namespace
} // namespace voxwatch

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace voxwatch;
    FuzzedDataProvider data(bytes, size);
    switch (data.ConsumeIntegralInRange(0, 4)) {
    case 0:
        checkRead<std::uint8_t>(data);
        break;
    case 1:
        checkRead<std::uint32_t>(data);
        break;
    case 2:
        checkRead<std::uint64_t>(data);
        break;
    case 3:
        checkRead<Odd>(data);
        break;
    default:
        checkRead<Triple>(data);
        break;
    }
    return 0;
}
