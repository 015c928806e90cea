#include "window_record.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace focusline {
namespace {

template <typename Int>
std::optional<Int> exactly(std::int64_t value) {
    if (!std::in_range<Int>(value)) {
        return std::nullopt;
    }
    return static_cast<Int>(value);
}

// A double converts when it has no fraction and lies in [min, max]. Both bounds of a signed
// type are -2^k and 2^k - 1; -2^k is a double exactly, and every integral double below 2^k
// fits, so the upper test is a strict comparison with 2^k (which is exact as well).
template <typename Int>
std::optional<Int> exactly(double value) {
    constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double pastHighest = -lowest;
    if (!std::isfinite(value) || std::trunc(value) != value || value < lowest ||
        value >= pastHighest) {
        return std::nullopt;
    }
    return static_cast<Int>(value);
}

template <typename Int>
std::optional<Int> exactNumber(const Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return exactly<Int>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return exactly<Int>(*real);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int32_t> exactInt32(const Value& value) {
    return exactNumber<std::int32_t>(value);
}

std::optional<std::int64_t> exactInt64(const Value& value) {
    return exactNumber<std::int64_t>(value);
}

std::vector<WindowRecord> recordsOf(std::vector<WindowElement> elements) {
    std::vector<WindowRecord> records;
    records.reserve(elements.size());
    for (auto& element : elements) {
        if (!element) {
            return {};
        }
        records.push_back(std::move(*element));
    }
    return records;
}

} // namespace focusline
