// The frames of the native protocol: the header written before a command, and the frames
// cut out of what a server sends, however it comes in pieces.

#include "frames_pulse.hpp"
#include "tagged_bytes.hpp"

#include <gtest/gtest.h>

namespace voxwatch::pulse {
namespace {

namespace t = fixture;

// commandFrame puts a 20-byte header of five big-endian words before a payload, and FrameSplitter
// takes such frames apart again. Bytes go in through add() in pieces of any size, and next() gives
// one whole frame per call, or nothing while the next one is incomplete. An oversized length stops
// the splitter for good.
TEST(CommandFrame, HeaderGivesLengthAndCommandChannel) {
    const Bytes payload{1, 2, 3};
    EXPECT_EQ(commandFrame(payload), Bytes({0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0,    0,    0,    0,    1, 2, 3}));
}

TEST(FrameSplitter, CutsFramesFromPiecesOfAnySize) {
    const Bytes first = t::reply(0, t::u32(35));
    const Bytes second = t::reply(1);
    const Bytes stream = t::join({t::frame(first), t::frame(second)});
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        FrameSplitter splitter;
        std::vector<Bytes> payloads;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            splitter.add(ByteView(stream).subspan(at, std::min(piece, stream.size() - at)));
            // Drained after each piece, because one large piece can complete both frames.
            while (auto frame = splitter.next()) {
                EXPECT_TRUE(frame->command);
                payloads.push_back(frame->payload);
            }
        }
        EXPECT_EQ(payloads, (std::vector<Bytes>{first, second})) << "pieces of " << piece;
    }
}

// A frame that arrives as all there is is handed on whole; frames after it are cut as before.
TEST(FrameSplitter, AFrameThatIsAllThereIsAndThoseAfterIt) {
    const Bytes longPayload(100000, 0xAB);
    FrameSplitter splitter;
    splitter.add(t::frame(longPayload));
    auto frame = splitter.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload, longPayload);
    EXPECT_FALSE(splitter.next());

    const Bytes stream = t::join({t::frame({1}), t::frame({2, 3}), t::frame({})});
    splitter.add(ByteView(stream).first(7));
    EXPECT_FALSE(splitter.next());
    splitter.add(ByteView(stream).subspan(7));
    std::vector<Bytes> payloads;
    while ((frame = splitter.next())) {
        payloads.push_back(frame->payload);
    }
    EXPECT_EQ(payloads, (std::vector<Bytes>{{1}, {2, 3}, {}}));
}

TEST(FrameSplitter, AnEmptyPayloadIsAFrame) {
    FrameSplitter splitter;
    splitter.add(t::frame({}));
    const auto frame = splitter.next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->payload.empty());
    EXPECT_FALSE(splitter.next());
}

TEST(FrameSplitter, FramesOffTheCommandChannelOrWithFlagsAreMarked) {
    // Word 0 is the length, so it is left alone. Byte word * 4 + 3 is the lowest of a big-endian
    // word: for word 1 the channel turns from 0xFFFFFFFF into 0xFFFFFFFE.
    for (std::size_t word = 1; word < 5; ++word) {
        Bytes framed = t::frame({9});
        framed[word * 4 + 3] ^= 1;
        FrameSplitter splitter;
        splitter.add(framed);
        const auto frame = splitter.next();
        ASSERT_TRUE(frame);
        EXPECT_FALSE(frame->command) << "header word " << word;
    }
}

TEST(FrameSplitter, AnnouncingTooLongAPayloadStopsIt) {
    FrameSplitter splitter;
    splitter.add(t::join(
        {t::be32(maxPayload + 1), t::be32(0xFFFFFFFF), t::be32(0), t::be32(0), t::be32(0)}));
    EXPECT_FALSE(splitter.next());
    EXPECT_TRUE(splitter.oversized());
    // A well-formed frame added afterwards must not come out, as the splitter no longer knows
    // where frames start.
    splitter.add(t::frame({}));
    EXPECT_FALSE(splitter.next());
}

TEST(FrameSplitter, TheLongestPayloadIsTaken) {
    FrameSplitter splitter;
    // The limit itself is allowed; one byte more is what the test above refuses.
    splitter.add(t::frame(Bytes(maxPayload, 0)));
    const auto frame = splitter.next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->payload.size(), maxPayload);
    EXPECT_FALSE(splitter.oversized());
}

} // namespace
} // namespace voxwatch::pulse
