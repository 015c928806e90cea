#include "case_name.hpp"
#include "ipc_sway.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace focusline::sway {
namespace {

using State = ReplyReader::State;

// Writes both numbers lowest byte first whatever the host's byte order: a length of 10 becomes 0A
// 00 00 00. The magic can be replaced to build a header that must be refused.
std::string header(std::uint32_t length, std::uint32_t type, std::string_view magic = "i3-ipc") {
    std::string bytes(magic);
    for (auto value : {length, type}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    return bytes;
}

// The explicit 14 (6 of magic, 4 of length, 4 of type) keeps the NUL bytes, at which a plain
// literal would end.
TEST(Request, IsTheMagicAZeroLengthAndTheTypeLittleEndian) {
    EXPECT_EQ(request(getTree), std::string("i3-ipc\0\0\0\0\4\0\0\0", 14));
    EXPECT_EQ(request(0x01020304), std::string("i3-ipc\0\0\0\0\4\3\2\1", 14));
}

// The same reply, whole and in pieces of every size: the payload comes out the same, and
// bytes after it are left to the caller.
TEST(ReplyReader, CollectsAReplyHoweverItIsCutIntoChunks) {
    const std::string payload = R"({"id": 1, "nodes": []})";
    const std::string reply =
        header(static_cast<std::uint32_t>(payload.size()), getTree) + payload + "trailing";
    for (std::size_t chunk = 1; chunk <= reply.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        ReplyReader reader(getTree);
        std::size_t used = 0;
        // substr shortens the last piece by itself, and the loop stops once the reply is complete,
        // so later pieces are never offered.
        for (std::size_t at = 0; at < reply.size() && reader.state() == State::reading;
             at += chunk) {
            EXPECT_GT(reader.wanted(), 0u);
            used += reader.take(std::string_view(reply).substr(at, chunk));
        }
        EXPECT_EQ(reader.state(), State::complete);
        EXPECT_EQ(reader.payload(), payload);
        EXPECT_EQ(used, headerSize + payload.size());
        EXPECT_EQ(reader.wanted(), 0u);
    }
}

// Received in place, as the socket code does it: the room offered never reaches past the
// reply, and a payload larger than the first room offered grows as it comes, never moved.
TEST(ReplyReader, OffersRoomForNoMoreThanTheReplyAndGrowsForALargeOne) {
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{9} << 20}) {
        SCOPED_TRACE(size);
        std::string payload(size, 'x');
        for (std::size_t i = 0; i < size; i += 4099) {
            payload[i] = static_cast<char>('a' + i % 26);
        }
        const auto reply = header(static_cast<std::uint32_t>(size), getTree) + payload;
        ReplyReader reader(getTree);
        std::size_t at = 0;
        const char* buffer = nullptr;
        while (reader.state() == State::reading) {
            auto room = reader.room();
            ASSERT_FALSE(room.empty());
            ASSERT_LE(room.size(), reader.wanted());
            if (at >= headerSize) {
                if (buffer == nullptr) {
                    buffer = reader.payload().data();
                }
                EXPECT_EQ(reader.payload().data(), buffer);
            }
            auto count = std::min({room.size(), reply.size() - at, std::size_t{1} << 20});
            std::copy_n(reply.data() + at, count, room.data());
            reader.received(count);
            at += count;
        }
        EXPECT_EQ(reader.state(), State::complete);
        EXPECT_EQ(at, reply.size());
        EXPECT_TRUE(reader.room().empty());
        EXPECT_EQ(reader.payload(), payload);
    }
}

TEST(ReplyReader, WantsTheRestOfTheHeaderThenTheRestOfThePayload) {
    ReplyReader reader(getTree);
    EXPECT_EQ(reader.wanted(), headerSize);
    reader.take(header(10, getTree).substr(0, 5));
    EXPECT_EQ(reader.wanted(), headerSize - 5);
    reader.take(header(10, getTree).substr(5));
    EXPECT_EQ(reader.wanted(), 10u);
    reader.take("abc");
    EXPECT_EQ(reader.wanted(), 7u);
}

TEST(ReplyReader, AnEmptyPayloadCompletesWithTheHeader) {
    ReplyReader reader(getTree);
    EXPECT_EQ(reader.take(header(0, getTree) + "next"), headerSize);
    EXPECT_EQ(reader.state(), State::complete);
    EXPECT_EQ(reader.payload(), "");
}

struct BadHeader {
    const char* label;
    std::string bytes;
};

class Malformed : public testing::TestWithParam<BadHeader> {};

// Malformed is final: later bytes are not consumed and none are asked for.
TEST_P(Malformed, IsRefusedAtTheHeaderAndTakesNothingMore) {
    ReplyReader reader(getTree);
    reader.take(GetParam().bytes);
    EXPECT_EQ(reader.state(), State::malformed);
    EXPECT_EQ(reader.take("more"), 0u);
    EXPECT_EQ(reader.state(), State::malformed);
    EXPECT_EQ(reader.wanted(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Malformed,
    testing::Values(BadHeader{"wrong magic", header(2, getTree, "i3-IPC") + "{}"},
                    BadHeader{"another type", header(2, 3) + "{}"},
                    BadHeader{"an event", header(2, 0x80000004) + "{}"},
                    BadHeader{"longer than the limit", header(replyLimit + 1, getTree)},
                    BadHeader{"the largest length", header(0xFFFFFFFF, getTree)}),
    testsupport::LabelName{});

// The limit is inclusive; one byte more is refused above.
TEST(ReplyReader, AcceptsALengthAtTheLimit) {
    ReplyReader reader(getTree);
    reader.take(header(replyLimit, getTree));
    EXPECT_EQ(reader.state(), State::reading);
    EXPECT_EQ(reader.wanted(), replyLimit);
}

} // namespace
} // namespace focusline::sway
