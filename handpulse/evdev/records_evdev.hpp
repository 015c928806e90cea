#pragma once

// What the records read from an input device count as: the kernel writes each event as one
// struct input_event (its time, then its type, code and value), and a device's records are a
// stream of those, which a read may in principle cut anywhere (a FIFO standing in for a device
// does). Each whole record is mapped onto the event types of the decision: a key press or
// repeat, a pointer button's press, a wheel's turn, motion or a drag; everything else counts
// as nothing. Plain values only, so the mapping is tested and fuzzed without devices.

#include "capabilities_evdev.hpp"
#include "event_types.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <linux/input.h>
#include <optional>
#include <span>

namespace handpulse::evdev {

struct Record {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
};

inline constexpr std::size_t recordSize = sizeof(input_event);

// The record in `bytes` (recordSize of them). Its time is not read: input is stamped when it is
// read, on the clock the windows are measured on.
Record decodeRecord(std::span<const std::uint8_t, recordSize> bytes);

// Joins the bytes of successive reads into whole records; a record cut between two reads is
// whole once its rest comes.
class RecordStream {
public:
    template <typename OnRecord>
    void feed(std::span<const std::uint8_t> bytes, OnRecord&& onRecord) {
        while (!bytes.empty()) {
            std::size_t take = std::min(recordSize - held_, bytes.size());
            if (held_ == 0 && take == recordSize) {
                onRecord(decodeRecord(bytes.first<recordSize>()));
            } else {
                std::copy_n(bytes.begin(), take,
                            partial_.begin() + static_cast<std::ptrdiff_t>(held_));
                held_ += take;
                if (held_ == recordSize) {
                    held_ = 0;
                    onRecord(decodeRecord(std::span<const std::uint8_t, recordSize>(partial_)));
                }
            }
            bytes = bytes.subspan(take);
        }
    }
    // Bytes of a record still waiting for the rest of it.
    std::size_t held() const { return held_; }

private:
    std::array<std::uint8_t, recordSize> partial_{};
    std::size_t held_ = 0;
};

// One device's state across its records: the pointer buttons held down, so that motion while
// one is held is that button's drag.
class DeviceInput {
public:
    DeviceInput(const Capabilities& capabilities, DeviceClass kind)
        : capabilities_(capabilities), kind_(kind) {}

    // What `record` counts as, if anything. A record of a type or code the device did not
    // declare counts as nothing.
    std::optional<EventType> count(const Record& record);

    // The held buttons, bit n for the n-th of BTN_LEFT to BTN_TASK, then BTN_STYLUS,
    // BTN_STYLUS2 and BTN_STYLUS3.
    std::uint32_t held() const { return held_; }

private:
    std::optional<EventType> key(const Record& record);
    EventType motion() const;

    Capabilities capabilities_;
    DeviceClass kind_;
    std::uint32_t held_ = 0;
};

} // namespace handpulse::evdev
