/*
 * Replays scripted exchanges on a WarpWatch and checks which pointer positions it reports as
 * reached without motion. Each WarpCase lists Steps in the order the watch hears of them; one test
 * body feeds them to a fresh watch, collects what answered() returns and compares the list with
 * the expected one. Sequence numbers tie motion to queries: motion numbered below the waiting
 * query explains that query's answer, while motion with the same number is kept for the next
 * answer.
 */
#include "pointer_warps_x11.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace handpulse::x11 {
namespace {

// One thing the backend tells the watch: a query sent, raw motion, or the answer to the query.
struct Step {
    enum Kind { ask, move, answer, error } kind;
    std::uint32_t sequence = 0; // of the query (ask) or of the motion event (move)
    PointerPosition position{}; // of an answer
};

constexpr PointerPosition here{0x100, 10, 20};
constexpr PointerPosition there{0x100, 300, 20};
// The coordinates equal those of `here` and only the first member differs, so the case using this
// fails if the watch compares coordinates alone.
constexpr PointerPosition hereOnAnotherScreen{0x200, 10, 20};

Step ask(std::uint32_t sequence) {
    return {Step::ask, sequence, {}};
}
Step move(std::uint32_t sequence) {
    return {Step::move, sequence, {}};
}
// The 0 is never read: an answer belongs to whichever query is waiting, so a case must list the
// ask first.
Step answer(PointerPosition position) {
    return {Step::answer, 0, position};
}
Step error() {
    return {Step::error, 0, {}};
}

struct WarpCase {
    const char* name;
    std::vector<Step> steps;
    // Error steps add no entry, so a case with three asks and one refusal expects two values.
    std::vector<bool> warped; // what each answer says, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarpCase.
void PrintTo(const WarpCase& c, std::ostream* out) {
    *out << c.name;
}

class Warps : public ::testing::TestWithParam<WarpCase> {};

TEST_P(Warps, AreMovesThatNoMotionBeforeTheAnswerExplains) {
    WarpWatch watch;
    std::vector<bool> warped;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
        case Step::ask:
            watch.asked(step.sequence);
            EXPECT_EQ(watch.asked(), step.sequence);
            break;
        case Step::move:
            watch.moved(step.sequence);
            break;
        case Step::answer:
            warped.push_back(watch.answered(step.position));
            EXPECT_FALSE(watch.asked()) << "an answered query is no longer waited for";
            break;
        case Step::error:
            // A refusal must clear only the waiting query. The last place and unused motion stay:
            // after ask 2, move 2 and a refusal, the answer to ask 3 is still explained, because 2
            // is below 3.
            watch.unanswered();
            EXPECT_FALSE(watch.asked()) << "a refused query is no longer waited for";
            break;
        }
    }
    EXPECT_EQ(warped, GetParam().warped);
}

// The case names become part of the test names, so they must be unique and plain letters or
// digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, Warps,
    ::testing::Values(
        WarpCase{"FirstAnswerOnlyGivesThePlace", {ask(1), answer(there)}, {false}},
        WarpCase{
            "ElsewhereWithoutMotion", {ask(1), answer(here), ask(2), answer(there)}, {false, true}},
        WarpCase{"SamePlace", {ask(1), answer(here), ask(2), answer(here)}, {false, false}},
        WarpCase{"OnAnotherScreen",
                 {ask(1), answer(here), ask(2), answer(hereOnAnotherScreen)},
                 {false, true}},
        WarpCase{"BackAndForth",
                 {ask(1), answer(here), ask(2), answer(there), ask(3), answer(here)},
                 {false, true, true}},
        WarpCase{"MotionBetweenTheAnswersExplainsTheMove",
                 {ask(1), answer(here), move(1), ask(2), answer(there)},
                 {false, false}},
        WarpCase{"MotionSentBeforeTheQueryWasHandled",
                 {ask(1), answer(here), ask(5), move(4), answer(there)},
                 {false, false}},
        WarpCase{"MotionSentAfterTheQueryWasHandledCountsForTheNextAnswer",
                 {ask(1), answer(here), ask(5), move(5), answer(there), ask(6), answer(here)},
                 {false, true, false}},
        WarpCase{"MotionIsUsedUpByTheAnswerAfterIt",
                 {ask(1), answer(here), move(1), ask(2), answer(there), ask(3), answer(here)},
                 {false, false, true}},
        WarpCase{"ARefusedQueryKeepsTheLastPlace",
                 {ask(1), answer(here), ask(2), error(), ask(3), answer(there)},
                 {false, true}},
        WarpCase{"ARefusedQueryKeepsTheMotion",
                 {ask(1), answer(here), ask(2), move(2), error(), ask(3), answer(there)},
                 {false, false}},
        WarpCase{"NoPlaceBeforeARefusal",
                 {ask(1), error(), ask(2), answer(here), ask(3), answer(there)},
                 {false, true}}),
    [](const ::testing::TestParamInfo<WarpCase>& c) { return std::string(c.param.name); });

} // namespace
} // namespace handpulse::x11
