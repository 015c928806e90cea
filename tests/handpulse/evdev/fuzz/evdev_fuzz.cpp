// Arbitrary capability texts and arbitrary bytes as a device's records. The texts are read
// without reading past them, and the same bits whatever white space surrounds them; what is
// read prints back to the same bits. The records come out the same however the bytes are cut
// between reads, and a record counts only as one of the event types the decision knows, only
// for a type and code the device declared, and motion only as moves.

#include "capabilities_evdev.hpp"
#include "records_evdev.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

namespace {

using namespace handpulse;
using namespace handpulse::evdev;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <std::size_t Bits>
std::string printed(const std::bitset<Bits>& bits) {
    std::string text;
    for (std::size_t word = (Bits + 63) / 64; word-- > 0;) {
        std::uint64_t value = 0;
        for (std::size_t bit = 0; bit < 64 && word * 64 + bit < Bits; ++bit) {
            if (bits.test(word * 64 + bit)) {
                value |= std::uint64_t{1} << bit;
            }
        }
        char digits[20];
        std::snprintf(digits, sizeof digits, "%" PRIx64, value);
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text + "\n";
}

template <std::size_t Bits>
void checkBitmap(const std::string& text) {
    auto bits = parseBitmap<Bits>(text);
    auto spaced = parseBitmap<Bits>(" \n" + text + " \n");
    require(bits.has_value() == spaced.has_value());
    if (bits) {
        require(spaced && *spaced == *bits);
        auto again = parseBitmap<Bits>(printed(*bits));
        require(again && *again == *bits);
    }
}

bool known(EventType type) {
    switch (type) {
    case keyDown:
    case scrollWheel:
    case leftMouseDown:
    case rightMouseDown:
    case otherMouseDown:
    case mouseMoved:
    case leftMouseDragged:
    case rightMouseDragged:
    case otherMouseDragged:
        return true;
    default:
        return false;
    }
}

bool isMotion(EventType type) {
    return type == mouseMoved || type == leftMouseDragged || type == rightMouseDragged ||
           type == otherMouseDragged;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    std::string ev = data.ConsumeRandomLengthString(64);
    std::string key = data.ConsumeRandomLengthString(256);
    std::string rel = data.ConsumeRandomLengthString(32);
    std::string abs = data.ConsumeRandomLengthString(64);
    std::string properties = data.ConsumeRandomLengthString(32);
    checkBitmap<eventTypeCount>(ev);
    checkBitmap<keyCount>(key);
    checkBitmap<relCount>(rel);
    checkBitmap<absCount>(abs);

    auto capabilities = readCapabilities({ev, key, rel, abs, properties});
    if (!capabilities) {
        // Any device will do for the records: one that declares all it can.
        Capabilities all;
        all.ev.set();
        all.key.set();
        all.rel.set();
        all.abs.set();
        capabilities = all;
    }
    DeviceClass kind = classify(*capabilities);
    require(!kind.absolutePointing || (kind.counted && capabilities->ev.test(EV_ABS)));

    std::size_t cut = data.ConsumeIntegral<std::uint16_t>();
    std::vector<std::uint8_t> stream = data.ConsumeRemainingBytes<std::uint8_t>();
    cut = std::min(cut, stream.size());

    std::vector<Record> whole;
    RecordStream one;
    one.feed(stream, [&](const Record& record) { whole.push_back(record); });
    std::vector<Record> pieces;
    RecordStream two;
    std::span<const std::uint8_t> all(stream);
    two.feed(all.first(cut), [&](const Record& record) { pieces.push_back(record); });
    two.feed(all.subspan(cut), [&](const Record& record) { pieces.push_back(record); });
    require(whole.size() == stream.size() / recordSize && pieces.size() == whole.size());
    require(one.held() == stream.size() % recordSize && two.held() == one.held());

    DeviceInput device(*capabilities, kind);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Record& record = whole[i];
        require(record.type == pieces[i].type && record.code == pieces[i].code &&
                record.value == pieces[i].value);
        auto counted = device.count(record);
        if (!counted) {
            continue;
        }
        require(known(*counted));
        require(record.type < eventTypeCount && capabilities->ev.test(record.type));
        if (record.type == EV_KEY) {
            require(record.code < keyCount && capabilities->key.test(record.code));
            require(!isMotion(*counted) && *counted != scrollWheel);
        } else if (record.type == EV_REL) {
            require(record.value != 0 && (isMotion(*counted) || *counted == scrollWheel));
        } else {
            require(record.type == EV_ABS && kind.absolutePointing && isMotion(*counted));
        }
    }
    return 0;
}
