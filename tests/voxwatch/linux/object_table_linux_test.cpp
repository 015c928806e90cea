// The made-up audio objects: how they answer the two steps of a property read.

#include "capturing.hpp"
#include "object_table_linux.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace voxwatch {
namespace {

using ::testing::ElementsAre;

// A size query tells an object that was never set from a known object lacking the property.
// Selector, scope and element must all match, so changing any one of them gives unknownProperty.
TEST(ObjectTable, AnswersWithTheStatusesOfMissingObjectsAndProperties) {
    ObjectTable table;
    table.set(5, devices, scopeGlobal, {7, 8, 9});
    std::uint32_t size = 0;

    EXPECT_EQ(table.dataSize(5, {devices, scopeGlobal, 0}, size), noErr);
    // Three values of four bytes each.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(table.dataSize(6, {devices, scopeGlobal, 0}, size), badObject);
    EXPECT_EQ(table.dataSize(5, {devices, scopeInput, 0}, size), unknownProperty);
    EXPECT_EQ(table.dataSize(5, {deviceStreams, scopeGlobal, 0}, size), unknownProperty);
    EXPECT_EQ(table.dataSize(5, {devices, scopeGlobal, 1}, size), unknownProperty);
}

TEST(ObjectTable, WritesOnlyTheWholeValuesThatFitAndReportsTheBytes) {
    ObjectTable table;
    table.set(5, devices, scopeGlobal, {7, 8, 9});
    // The third slot starts as 0xAA to show that it is left alone.
    std::uint32_t buffer[3] = {0, 0, 0xAA};
    std::uint32_t size = 11; // room for two whole values

    EXPECT_EQ(table.data(5, {devices, scopeGlobal, 0}, size, buffer), noErr);
    // Eleven bytes hold two whole values, 11 / 4 = 2, so size comes back as 8.
    EXPECT_EQ(size, 8u);
    EXPECT_THAT(buffer, ElementsAre(7u, 8u, 0xAAu));
}

TEST(ObjectTable, AnEmptyPropertyHasSizeZero) {
    ObjectTable table;
    table.set(5, deviceStreams, scopeOutput, {});
    // Starts nonzero, so the 0 expected below has to be written by the call.
    std::uint32_t size = 99;

    EXPECT_EQ(table.dataSize(5, {deviceStreams, scopeOutput, 0}, size), noErr);
    EXPECT_EQ(size, 0u);
}

} // namespace
} // namespace voxwatch
