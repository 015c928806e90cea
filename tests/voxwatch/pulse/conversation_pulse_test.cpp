// One conversation over the native protocol, bytes in and out: the byte streams captured from
// PulseAudio and PipeWire end in the answers pactl gave at the time, however they come in
// pieces; PipeWire's lists answered before the client is named are asked again; and each
// thing a server may say that the conversation does not expect ends it as it should.

#include "conversation_pulse.hpp"
#include "tagged_bytes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace voxwatch {
namespace {

// Server bytes, captured or built with the fixture helpers, are fed to a Conversation, and the
// tests check its ending, its streams and monitors, and the requests it sends back. The opening
// sends the authentication, the client name and the stream list with tags 0 to 2, and later
// requests count on from 3. The conversation then has the source of each live stream described,
// and is answered once no description is outstanding. Replay runs a whole byte stream through in
// pieces of a given size, while tests that check single steps call received() themselves, after
// opening(). Streams are compared by client, source and corked state.
bool sameStream(const RecordingStream& a, const RecordingStream& b) {
    return a.client == b.client && a.source == b.source && a.corked == b.corked;
}

} // namespace

namespace pulse {

// The names are indexed by the enumerator's value, so their order must follow the enum and a new
// ending needs a name here. It stands outside the unnamed namespace because gtest finds it by
// argument-dependent lookup, which does not look in there.
void PrintTo(Ending ending, std::ostream* os) {
    constexpr const char* names[] = {"underway", "answered", "not known", "not handled"};
    *os << names[static_cast<int>(ending)];
}

namespace {

namespace t = fixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first three are fixed by the opening. The last is the tag of the first source request when
// the streams were not listed again; after a second listing, that listing has 3 and the sources
// start at 4.
constexpr std::uint32_t authTag = 0, nameTag = 1, streamsTag = 2, sourcesTag = 3;

// Feeds `stream` to a fresh conversation `piece` bytes at a time; gathers what it asks to send.
struct Replay {
    // A piece of 0 means the whole stream in one call. The step is kept at 1 or more, and an empty
    // stream makes no call to received() at all.
    explicit Replay(const Bytes& stream, std::size_t piece = 0) : conversation(Cookie{}) {
        opening = conversation.opening();
        piece = piece == 0 ? std::max<std::size_t>(stream.size(), 1) : piece;
        // The last piece may be short: 50 bytes in pieces of 20 go in as 20, 20 and 10.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            const Bytes more = conversation.received(
                ByteView(stream).subspan(at, std::min(piece, stream.size() - at)));
            // Joined over all calls, so the requests can be compared whatever the size of the
            // pieces.
            sent.insert(sent.end(), more.begin(), more.end());
        }
    }
    Conversation conversation;
    Bytes opening;
    Bytes sent;
};

// The number is the protocol version the server claims. Source entries in these tests are built
// for the same version, as the conversation reads them by it.
Bytes authOk() {
    return t::frame(t::reply(authTag, t::u32(35)));
}
// The number has to be there: a reply to the naming without it ends the conversation as not known.
Bytes named() {
    return t::frame(t::reply(nameTag, t::u32(12)));
}
// Frames entries under whatever tag is given, so it also serves for replies to a second listing
// and for malformed ones.
Bytes streams(std::uint32_t tag, const Bytes& entries) {
    return t::frame(t::reply(tag, entries));
}
// Records from source 1 and is not corked, so the conversation has to have that source described
// before it can answer.
Bytes liveStream() {
    return t::sourceOutput(9, 3, 1, false);
}

// The commands and tags of the requests in `bytes`.
std::vector<std::pair<std::uint32_t, std::uint32_t>> requestsIn(const Bytes& bytes) {
    FrameSplitter splitter;
    splitter.add(bytes);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;
    while (auto frame = splitter.next()) {
        // Requests start with a command and a tag just as replies do, so the reply reader serves
        // for both. The rest of the body is not looked at here.
        auto request = readReply(frame->payload);
        EXPECT_TRUE(request && frame->command);
        if (request) {
            commands.emplace_back(request->command, request->tag);
        }
    }
    return commands;
}

using Request = std::pair<std::uint32_t, std::uint32_t>;

TEST(Opening, AuthenticatesNamesAndListsTheStreamsAtOnce) {
    Conversation conversation(Cookie{});
    // The three requests go out together, before a single byte has come from the server.
    EXPECT_THAT(requestsIn(conversation.opening()),
                ElementsAre(Request{command::auth, authTag},
                            Request{command::setClientName, nameTag},
                            Request{command::getSourceOutputInfoList, streamsTag}));
    EXPECT_EQ(conversation.ending(), Ending::underway);
}

// Streams are written as client, source, corked. The monitors are those sources of live streams
// that the server describes as monitors.
struct CapturedCase {
    friend void PrintTo(const CapturedCase& c, std::ostream* os) { *os << c.file; }
    std::string file;
    std::vector<RecordingStream> streams;
    std::vector<std::uint32_t> monitors;
    std::vector<Request> later; // asked for after the opening
};

class Captured : public ::testing::TestWithParam<CapturedCase> {};

TEST_P(Captured, EndsInTheAnswerInPiecesOfAnySize) {
    const CapturedCase& c = GetParam();
    const Bytes stream = t::captured(c.file);
    // 0 is the whole capture at once, 1 splits every field, 7 falls out of step with the 4-byte
    // words, and 20 is the length of a frame header, so the first piece ends just before a
    // payload.
    for (std::size_t piece :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{20}, std::size_t{1000}}) {
        Replay run(stream, piece);
        ASSERT_EQ(run.conversation.ending(), Ending::answered) << "pieces of " << piece;
        const auto& got = run.conversation.streams();
        // Fatal, because the loop below indexes both lists by the same position.
        ASSERT_EQ(got.size(), c.streams.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(sameStream(got[i], c.streams[i])) << "stream " << i;
        }
        EXPECT_EQ(run.conversation.monitors(), c.monitors);
        EXPECT_EQ(requestsIn(run.sent), c.later);
    }
}

TEST_P(Captured, CutShortIsStillUnderway) {
    const Bytes stream = t::captured(GetParam().file);
    // Short of the reply that completes the answer, nothing is decided.
    for (std::size_t length = 0; length + 1 < stream.size(); length += 13) {
        Replay cut(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_NE(cut.conversation.ending(), Ending::notKnown) << length;
        EXPECT_NE(cut.conversation.ending(), Ending::notHandled) << length;
    }
}

// For captures without a live stream, where no source is asked for. The cases that write {}
// instead do ask for one and learn that it is no monitor.
const std::vector<std::uint32_t> noneNeeded{};
// PulseAudio lists the streams in the first round trip; each source a live stream records
// from is described after. PipeWire lists the streams again once it has named the client.
const std::vector<Request> nothingMore{};
const std::vector<Request> oneSource{{command::getSourceInfo, 3}};
const std::vector<Request> twoSources{{command::getSourceInfo, 3}, {command::getSourceInfo, 4}};
// The second listing takes tag 3, the first one free after the opening, which moves the source
// request below on to 4.
const std::vector<Request> streamsAgain{{command::getSourceOutputInfoList, 3}};
const std::vector<Request> streamsAgainAndASource{{command::getSourceOutputInfoList, 3},
                                                  {command::getSourceInfo, 4}};

// A corked stream is still reported but its source is not asked for: the corked captures list one
// stream each and expect no source request.
INSTANTIATE_TEST_SUITE_P(
    Servers, Captured,
    ::testing::Values(
        CapturedCase{"pulseaudio-idle.bin", {}, noneNeeded, nothingMore},
        CapturedCase{"pulseaudio-recording.bin", {{16808, 1, false}}, {}, oneSource},
        CapturedCase{"pulseaudio-monitor.bin", {{16812, 0, false}}, {0}, oneSource},
        CapturedCase{"pulseaudio-corked.bin", {{16816, 1, true}}, noneNeeded, nothingMore},
        CapturedCase{"pulseaudio-monitor-and-mic.bin",
                     {{16820, 0, false}, {16821, 1, false}},
                     {0},
                     twoSources},
        CapturedCase{"pipewire-idle.bin", {}, noneNeeded, streamsAgain},
        CapturedCase{"pipewire-recording.bin", {{9808, 48, false}}, {}, streamsAgainAndASource},
        CapturedCase{"pipewire-pw-record.bin", {{9819, 48, false}}, {}, streamsAgainAndASource},
        CapturedCase{"pipewire-monitor.bin", {{9830, 525, false}}, {525}, streamsAgainAndASource},
        CapturedCase{"pipewire-corked.bin", {{9841, 48, true}}, noneNeeded, streamsAgain},
        CapturedCase{"pipewire-duplex.bin", {{9853, 55, false}}, {}, streamsAgainAndASource}),
    [](const auto& test) {
        // gtest allows no dots or dashes in a test name, so "pulseaudio-idle.bin" becomes
        // "pulseaudio_idle".
        std::string name = test.param.file.substr(0, test.param.file.find('.'));
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

Bytes describes(std::uint32_t tag, const Bytes& entry) {
    return t::frame(t::reply(tag, entry));
}

TEST(Conversation, StreamsListedBeforeTheNameAreAskedAgainWithANewTag) {
    Conversation conversation(Cookie{});
    conversation.opening();
    // This list is empty, yet it must not end the conversation as answered, because it came before
    // the reply to the name.
    EXPECT_THAT(conversation.received(t::join({authOk(), streams(streamsTag, {})})), IsEmpty());
    EXPECT_THAT(requestsIn(conversation.received(named())),
                ElementsAre(Request{command::getSourceOutputInfoList, 3}));
    EXPECT_EQ(conversation.ending(), Ending::underway);
    // Now a live stream: its source is described.
    EXPECT_THAT(requestsIn(conversation.received(streams(3, t::sourceOutput(9, 3, 2, false)))),
                ElementsAre(Request{command::getSourceInfo, 4}));
    EXPECT_EQ(conversation.ending(), Ending::underway);
    // The last argument makes source 2 a monitor. It is 0 here, so 0 has to count as a real index;
    // t::none marks a source that is no monitor.
    conversation.received(describes(4, t::source(35, 2, 0)));
    EXPECT_EQ(conversation.ending(), Ending::answered);
    EXPECT_THAT(conversation.monitors(), ElementsAre(2u));
}

// The request for each source is its index, and only sources of live streams are asked for,
// each once.
TEST(Conversation, EachSourceOfALiveStreamIsDescribedOnce) {
    Conversation conversation(Cookie{});
    conversation.opening();
    conversation.received(t::join({authOk(), named()}));
    // Sources in order are 7, 8 (corked), 7 again, none and 9. That leaves 7 and 9 to ask for,
    // with tags 3 and 4.
    const Bytes asked = conversation.received(streams(
        streamsTag, t::join({t::sourceOutput(1, 3, 7, false), t::sourceOutput(2, 3, 8, true),
                             t::sourceOutput(3, 4, 7, false), t::sourceOutput(4, 5, t::none, false),
                             t::sourceOutput(5, 6, 9, false)})));
    // Compared byte for byte, since requestsIn would not show the index. The source is named by
    // index, with a null string in the place of its name.
    EXPECT_EQ(asked,
              t::join({t::frame(t::join({t::u32(23), t::u32(3), t::u32(7), t::nullText()})),
                       t::frame(t::join({t::u32(23), t::u32(4), t::u32(9), t::nullText()}))}));
    // Answered in reverse order: replies are matched to their sources by tag, not by the order of
    // asking.
    conversation.received(describes(4, t::source(35, 9, 1)));
    EXPECT_EQ(conversation.ending(), Ending::underway); // one source is still to come
    EXPECT_THAT(conversation.monitors(), IsEmpty());    // and none is an answer yet
    conversation.received(describes(3, t::source(35, 7, t::none)));
    EXPECT_EQ(conversation.ending(), Ending::answered);
    EXPECT_THAT(conversation.monitors(), ElementsAre(9u));
    // Corked streams and those without a source are left out of the requests but stay in the list.
    EXPECT_EQ(conversation.streams().size(), 5u);
}

// Thousands of live streams, each on a source of its own (every other one a monitor), the
// descriptions coming back in the opposite order: each is matched to its request.
TEST(Conversation, ManySourcesAnsweredInAnyOrderAreEachMatchedToTheirRequest) {
    constexpr std::uint32_t count = 2000;
    Bytes entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        t::append(entries, t::sourceOutput(i, i, 1000 + i, false));
    }
    Conversation conversation(Cookie{});
    conversation.opening();
    conversation.received(t::join({authOk(), named()}));
    const auto asked = requestsIn(conversation.received(streams(streamsTag, entries)));
    ASSERT_EQ(asked.size(), count);
    Bytes answers;
    std::vector<std::uint32_t> expectedMonitors;
    for (std::uint32_t i = count; i-- > 0;) {
        // Request i (tag sourcesTag + i) asked for source 1000 + i.
        ASSERT_EQ(asked[i], (Request{command::getSourceInfo, sourcesTag + i}));
        const bool monitor = i % 2 == 0;
        t::append(answers,
                  describes(sourcesTag + i, t::source(35, 1000 + i, monitor ? 0 : t::none)));
        if (monitor) {
            expectedMonitors.push_back(1000 + i);
        }
    }
    EXPECT_THAT(conversation.received(answers), IsEmpty());
    ASSERT_EQ(conversation.ending(), Ending::answered);
    EXPECT_EQ(conversation.monitors(), expectedMonitors);
    EXPECT_EQ(conversation.streams().size(), count);
}

// A failure after some sources were described leaves no part of an answer behind.
TEST(Conversation, AFailureAfterAMonitorLeavesNoAnswer) {
    // Source 7 is already known to be a monitor when the request for source 9 fails, so its result
    // has to be dropped too.
    Replay run(t::join(
        {authOk(), named(),
         streams(streamsTag,
                 t::join({t::sourceOutput(1, 3, 7, false), t::sourceOutput(2, 4, 9, false)})),
         describes(sourcesTag, t::source(35, 7, 1)), t::frame(t::errorReply(sourcesTag + 1, 1))}));
    EXPECT_EQ(run.conversation.ending(), Ending::notKnown);
    EXPECT_THAT(run.conversation.streams(), IsEmpty());
    EXPECT_THAT(run.conversation.monitors(), IsEmpty());
}

// Gone since the streams were listed, a source is not among the monitors, as it would be
// missing from a list of them.
TEST(Conversation, ASourceGoneIsNoMonitor) {
    // Error code 5 means the source no longer exists and counts as an answer. Code 1 to the same
    // request ends the conversation as not known, as the SourcesRefused case shows.
    Replay run(t::join({authOk(), named(), streams(streamsTag, liveStream()),
                        t::frame(t::errorReply(sourcesTag, 5))}));
    EXPECT_EQ(run.conversation.ending(), Ending::answered);
    EXPECT_THAT(run.conversation.monitors(), IsEmpty());
}

TEST(Conversation, WithNoLiveStreamTheSourcesAreNotWaitedFor) {
    Replay run(t::join({authOk(), named(), streams(streamsTag, t::sourceOutput(9, 3, 1, true))}));
    EXPECT_EQ(run.conversation.ending(), Ending::answered);
}

TEST(Conversation, AnOlderServerSpeaksItsVersion) {
    // Both the claimed version and the source entry are for 24, so the entry must be read by the
    // server's version rather than a fixed one.
    Replay run(t::join({t::frame(t::reply(authTag, t::u32(24))), named(),
                        streams(streamsTag, t::sourceOutput(9, 3, 1, false)),
                        describes(sourcesTag, t::source(24, 1, 0, 1))}));
    EXPECT_EQ(run.conversation.ending(), Ending::answered);
    EXPECT_THAT(run.conversation.monitors(), ElementsAre(1u));
}

TEST(Conversation, BytesAfterTheEndAreIgnored) {
    // 30 bytes are more than a frame header. If they were read, the header would be off the
    // command channel and turn the ending into not handled.
    Replay run(t::join({authOk(), named(), streams(streamsTag, {}), Bytes(30, 0xEE)}));
    EXPECT_EQ(run.conversation.ending(), Ending::answered);
}

struct EndingCase {
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
    std::string name;
    Bytes stream;
    Ending ending;
};

class Endings : public ::testing::TestWithParam<EndingCase> {};

TEST_P(Endings, EndAsTheyShould) {
    EXPECT_EQ(Replay(GetParam().stream).conversation.ending(), GetParam().ending);
}

// Not known is for a malformed reply to something asked, or a refused listing or description. Not
// handled is for a refused authentication or naming, a version too old (21 is, 24 is not), and
// anything out of turn: a tag not waiting for a reply, a command from the server, a frame that is
// no command or is too long. SourcesNeverAsked is of the second kind because tag 3 is not in use
// until the streams are listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Endings,
    ::testing::Values(
        EndingCase{"AuthenticationRefused", t::frame(t::errorReply(authTag, 1)),
                   Ending::notHandled},
        EndingCase{"VersionTooOld", t::frame(t::reply(authTag, t::u32(21))), Ending::notHandled},
        EndingCase{"AuthReplyMalformed", t::frame(t::reply(authTag, t::text("35"))),
                   Ending::notKnown},
        EndingCase{"NamingRefused", t::join({authOk(), t::frame(t::errorReply(nameTag, 1))}),
                   Ending::notHandled},
        EndingCase{"NameReplyMalformed", t::join({authOk(), t::frame(t::reply(nameTag))}),
                   Ending::notKnown},
        EndingCase{"StreamsRefused",
                   t::join({authOk(), named(), t::frame(t::errorReply(streamsTag, 1))}),
                   Ending::notKnown},
        EndingCase{"StreamsMalformed", t::join({authOk(), named(), streams(streamsTag, t::u32(1))}),
                   Ending::notKnown},
        EndingCase{"SourcesMalformed",
                   t::join({authOk(), named(), streams(streamsTag, liveStream()),
                            streams(sourcesTag, t::u32(1))}),
                   Ending::notKnown},
        EndingCase{"SourceErrorWithoutItsCode",
                   t::join({authOk(), named(), streams(streamsTag, liveStream()),
                            t::frame(t::join({t::u32(0), t::u32(sourcesTag)}))}),
                   Ending::notKnown},
        EndingCase{"SourcesRefused",
                   t::join({authOk(), named(), streams(streamsTag, liveStream()),
                            t::frame(t::errorReply(sourcesTag, 1))}),
                   Ending::notKnown},
        EndingCase{"AReplyToNothingAsked", t::join({authOk(), t::frame(t::reply(77))}),
                   Ending::notHandled},
        EndingCase{"TheAuthenticationAnsweredTwice", t::join({authOk(), authOk()}),
                   Ending::notHandled},
        EndingCase{"SourcesNeverAsked",
                   t::join({authOk(), named(), t::frame(t::reply(sourcesTag, {}))}),
                   Ending::notHandled},
        EndingCase{"TheNameBeforeTheAuthentication", t::join({named(), authOk()}),
                   Ending::notHandled},
        EndingCase{"ACommandFromTheServer",
                   t::join({authOk(), t::frame(t::join({t::u32(61), t::u32(0xFFFFFFFF)}))}),
                   Ending::notHandled},
        EndingCase{"AFrameOffTheCommandChannel",
                   t::join({authOk(), t::be32(1), t::be32(0), t::be32(0), t::be32(0), t::be32(0),
                            Bytes{0}}),
                   Ending::notHandled},
        EndingCase{"AFrameTooLong",
                   t::join({authOk(), t::be32(maxPayload + 1), t::be32(0xFFFFFFFF), t::be32(0),
                            t::be32(0), t::be32(0)}),
                   Ending::notHandled},
        EndingCase{"APayloadWithoutCommandAndTag", t::frame(t::u32(2)), Ending::notKnown},
        EndingCase{"NothingYet", {}, Ending::underway},
        EndingCase{"NamedButNotListed", t::join({authOk(), named()}), Ending::underway},
        EndingCase{"LiveStreamWaitsForTheSources",
                   t::join({authOk(), named(), streams(streamsTag, liveStream())}),
                   Ending::underway}),
    [](const auto& test) { return test.param.name; });

} // namespace
} // namespace pulse
} // namespace voxwatch
