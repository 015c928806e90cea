#pragma once

// A window record as the window list hands it over: a map from text keys to values of a few
// kinds, and the exact number conversion the window scan relies on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace focusline {

// A value of a kind the scan never reads as a number or as text (a boolean, an array, a
// nested dictionary, binary data...).
struct OtherValue {
    bool operator==(const OtherValue&) const = default;
};

// Integers arrive as 64-bit integers, floating-point numbers as doubles, text as UTF-8.
using Value = std::variant<std::int64_t, double, std::string, OtherValue>;

using WindowRecord = std::map<std::string, Value, std::less<>>;

// One element of the platform's window list: a record when the element is a dictionary whose
// keys are all text, nothing when it is anything else.
using WindowElement = std::optional<WindowRecord>;

// The keys the scan reads.
inline constexpr std::string_view ownerPidKey = "kCGWindowOwnerPID";
inline constexpr std::string_view layerKey = "kCGWindowLayer";
inline constexpr std::string_view windowNameKey = "kCGWindowName";

// The value as a 32-bit (64-bit) signed integer when it is a number that type holds exactly;
// nothing for text, other kinds, fractions, NaN, infinities and values out of range.
std::optional<std::int32_t> exactInt32(const Value& value);
std::optional<std::int64_t> exactInt64(const Value& value);

// The whole list as records, or an empty list when any element is not a record: the list is
// converted all or nothing.
std::vector<WindowRecord> recordsOf(std::vector<WindowElement> elements);

} // namespace focusline
