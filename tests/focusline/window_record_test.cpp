/*
 * Pins down how a loosely typed window value becomes an integer, and how a list of window elements
 * becomes a list of records. One table drives both integer conversions: each row gives the 32-bit
 * and the 64-bit result expected of the same value. The list tests build their elements by hand,
 * with std::nullopt as the element that is no record, and expect all or nothing.
 */
#include "window_record.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace focusline {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// An empty optional means the conversion must refuse the value. A row with a number in as32 has
// the same number in as64, since whatever fits 32 bits also fits 64.
struct ExactCase {
    const char* label;
    Value value;
    std::optional<std::int32_t> as32;
    std::optional<std::int64_t> as64;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExactCase.
void PrintTo(const ExactCase& c, std::ostream* os) {
    *os << c.label;
}

class ExactConversion : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactConversion, ConvertsOnlyWhatTheTypeHoldsExactly) {
    const auto& c = GetParam();
    // Comparing whole optionals keeps a refusal apart from a converted 0: negative zero must give
    // 0, empty text nothing.
    EXPECT_EQ(exactInt32(c.value), c.as32) << c.label;
    EXPECT_EQ(exactInt64(c.value), c.as64) << c.label;
}

// The rows sit on both sides of each limit. 2147483648.0 is whole but one past int32, so only the
// 64-bit result holds it; -2^63 fits 64 bits while 2^63 does not. A range check against int64Max
// turned into a double would compare with 2^63 and let that one through.
INSTANTIATE_TEST_SUITE_P(
    Values, ExactConversion,
    testing::Values(ExactCase{"zero", std::int64_t{0}, 0, 0},
                    ExactCase{"a process id", std::int64_t{4242}, 4242, 4242},
                    ExactCase{"negative", std::int64_t{-7}, -7, -7},
                    ExactCase{"int32 max", std::int64_t{2147483647}, 2147483647, 2147483647},
                    ExactCase{"int32 max + 1", std::int64_t{2147483648}, std::nullopt, 2147483648},
                    ExactCase{"int32 min", std::int64_t{-2147483648}, -2147483647 - 1, -2147483648},
                    ExactCase{"int32 min - 1", std::int64_t{-2147483649}, std::nullopt,
                              -2147483649},
                    ExactCase{"int64 max", int64Max, std::nullopt, int64Max},
                    ExactCase{"int64 min", int64Min, std::nullopt, int64Min},
                    ExactCase{"whole double", 4242.0, 4242, 4242},
                    ExactCase{"negative zero", -0.0, 0, 0},
                    ExactCase{"fraction", 4242.5, std::nullopt, std::nullopt},
                    ExactCase{"tiny fraction", 1e-300, std::nullopt, std::nullopt},
                    ExactCase{"double just past int32", 2147483648.0, std::nullopt, 2147483648},
                    ExactCase{"double int32 min", -2147483648.0, -2147483647 - 1, -2147483648},
                    // 2^63 is a double exactly, one past the largest 64-bit integer.
                    ExactCase{"double 2^63", 9223372036854775808.0, std::nullopt, std::nullopt},
                    ExactCase{"double -2^63", -9223372036854775808.0, std::nullopt, int64Min},
                    ExactCase{"double 1e19", 1e19, std::nullopt, std::nullopt},
                    ExactCase{"infinity", inf, std::nullopt, std::nullopt},
                    ExactCase{"minus infinity", -inf, std::nullopt, std::nullopt},
                    ExactCase{"not a number", nan, std::nullopt, std::nullopt},
                    ExactCase{"digits as text", std::string("4242"), std::nullopt, std::nullopt},
                    ExactCase{"empty text", std::string(), std::nullopt, std::nullopt},
                    ExactCase{"other kind", OtherValue{}, std::nullopt, std::nullopt}));

TEST(RecordsOf, KeepsEveryRecordInOrder) {
    // The middle record is empty but still a record, so it must keep its place.
    std::vector<WindowElement> elements{WindowRecord{{"a", std::int64_t{1}}}, WindowRecord{},
                                        WindowRecord{{"a", std::int64_t{3}}}};
    auto records = recordsOf(elements);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("a"), Value(std::int64_t{1}));
    EXPECT_TRUE(records[1].empty());
    EXPECT_EQ(records[2].at("a"), Value(std::int64_t{3}));
}

TEST(RecordsOf, OneElementThatIsNoRecordEmptiesTheWholeList) {
    // Each position is tried, so looking only at the first or last element would not pass.
    for (std::size_t bad = 0; bad < 3; ++bad) {
        std::vector<WindowElement> elements(3, WindowRecord{{"a", std::int64_t{1}}});
        elements[bad] = std::nullopt;
        EXPECT_TRUE(recordsOf(elements).empty()) << "element " << bad;
    }
}

} // namespace
} // namespace focusline
