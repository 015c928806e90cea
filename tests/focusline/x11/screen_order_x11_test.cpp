#include "screen_order_x11.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace focusline {
namespace {

using Windows = std::vector<std::uint32_t>;

std::string words(std::initializer_list<std::uint32_t> values) {
    std::string bytes;
    for (auto value : values) {
        char word[4];
        std::memcpy(word, &value, 4);
        bytes.append(word, 4);
    }
    return bytes;
}

TEST(TreeChildrenOf, NeverReadsPastTheBytesThatCame) {
    auto bytes = words({7, 8, 9});
    EXPECT_EQ(treeChildrenOf(3, bytes), (Windows{7, 8, 9}));
    EXPECT_EQ(treeChildrenOf(2, bytes), (Windows{7, 8}));
    EXPECT_EQ(treeChildrenOf(65535, bytes), (Windows{7, 8, 9}));
    EXPECT_EQ(treeChildrenOf(3, bytes.substr(0, 11)), (Windows{7, 8}));
    EXPECT_EQ(treeChildrenOf(0, bytes), Windows{});
    EXPECT_EQ(treeChildrenOf(5, ""), Windows{});
}

TEST(ListedFrontToBack, ReadsTheStackingListFromItsEndThenWhatOnlyTheClientListHas) {
    EXPECT_EQ(listedFrontToBack(Windows{1, 2, 3}, Windows{3, 1, 2, 4, 5}),
              (Windows{3, 2, 1, 5, 4}));
    // xfwm4 with one window: no stacking list until the order first changes.
    EXPECT_EQ(listedFrontToBack(std::nullopt, Windows{1, 2}), (Windows{2, 1}));
    EXPECT_EQ(listedFrontToBack(Windows{1, 2}, std::nullopt), (Windows{2, 1}));
    EXPECT_EQ(listedFrontToBack(std::nullopt, std::nullopt), Windows{});
    // Each window once, even when a list repeats it.
    EXPECT_EQ(listedFrontToBack(Windows{1, 2, 1}, Windows{2, 2}), (Windows{1, 2}));
}

TEST(StepTowardsRoot, FindsTheTopLevelClimbsOrGivesUp) {
    using Kind = TopLevelStep::Kind;
    constexpr std::uint32_t root = 0x100;
    auto topLevels = stackPositions({0x500, 0x600});
    auto step = stepTowardsRoot(0x600, root, topLevels);
    EXPECT_EQ(step.kind, Kind::found);
    EXPECT_EQ(step.window, 0x600u);
    // A frame's container (icewm): one level more.
    step = stepTowardsRoot(0x601, root, topLevels);
    EXPECT_EQ(step.kind, Kind::climb);
    EXPECT_EQ(step.window, 0x601u);
    // The root itself, or no parent: the window became top-level after the root was asked.
    EXPECT_EQ(stepTowardsRoot(root, root, topLevels).kind, Kind::lost);
    EXPECT_EQ(stepTowardsRoot(0, root, topLevels).kind, Kind::lost);
}

struct OrderCase {
    const char* label;
    Windows listed;                                              // listedFrontToBack
    std::unordered_map<std::uint32_t, std::uint32_t> topLevelOf; // client -> frame
    Windows rootChildren;                                        // bottom to top
    std::optional<std::uint32_t> active;
    Windows frontToBack;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.label;
}

class ScreenOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ScreenOrder, IsTheActiveWindowThenTheServersStacking) {
    const auto& c = GetParam();
    EXPECT_EQ(screenFrontToBack(c.listed, c.topLevelOf, stackPositions(c.rootChildren), c.active),
              c.frontToBack);
}

// Clients 1, 2, 3 in frames 11, 12, 13; the window manager's own windows (90, 91) are root
// children holding no client.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenOrder,
    testing::Values(
        OrderCase{"the lists agree with the server",
                  {3, 2, 1},
                  {{1, 11}, {2, 12}, {3, 13}},
                  {90, 11, 12, 13, 91},
                  std::nullopt,
                  {3, 2, 1}},
        // fluxbox and i3 keep mapping order: 1 was raised last.
        OrderCase{"a list in mapping order",
                  {3, 2, 1},
                  {{1, 11}, {2, 12}, {3, 13}},
                  {12, 13, 11},
                  std::nullopt,
                  {1, 3, 2}},
        OrderCase{"the active window first, wherever the server has it",
                  {3, 2, 1},
                  {{1, 11}, {2, 12}, {3, 13}},
                  {11, 12, 13},
                  1,
                  {1, 3, 2}},
        OrderCase{
            "an active window no list names", {2, 1}, {{1, 11}, {2, 12}}, {11, 12}, 7, {7, 2, 1}},
        // Not reparented (no window manager, or override-redirect): a window is its own
        // top-level window.
        OrderCase{"windows that are top-level themselves",
                  {1, 2},
                  {{1, 1}, {2, 2}},
                  {1, 2},
                  std::nullopt,
                  {2, 1}},
        // Two clients in one frame (tabs): the lists' order between them.
        OrderCase{"clients sharing a frame",
                  {2, 1, 3},
                  {{1, 11}, {2, 11}, {3, 13}},
                  {13, 11},
                  std::nullopt,
                  {2, 1, 3}},
        // Gone, or nested deeper than is climbed: behind all the others, in the lists' order.
        OrderCase{"clients whose frame is not known",
                  {4, 1, 5, 2},
                  {{1, 11}, {2, 12}},
                  {12, 11},
                  std::nullopt,
                  {1, 2, 4, 5}},
        OrderCase{"a frame the root no longer has",
                  {1, 2},
                  {{1, 11}, {2, 99}},
                  {11},
                  std::nullopt,
                  {1, 2}},
        OrderCase{"no server order at all: the lists' order", {3, 1, 2}, {}, {}, 2, {2, 3, 1}},
        OrderCase{"nothing listed", {}, {}, {90}, 5, {5}},
        OrderCase{"nothing at all", {}, {}, {}, std::nullopt, {}}));

} // namespace
} // namespace focusline
