// The requests voxwatch sends over the native protocol, byte for byte, and the readers of the
// replies: on replies captured from PulseAudio and PipeWire, on entries written out for each
// protocol version whose fields differ, and on replies cut short or bent.

#include "messages_pulse.hpp"
#include "tagged_bytes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace voxwatch {

// Client, source and the corked flag must all match, and the optionals compare by presence too, so
// a stream without a client differs from one whose client is 0. It stands in the stream's own
// namespace because the matchers find it by argument-dependent lookup.
bool operator==(const RecordingStream& a, const RecordingStream& b) {
    return a.client == b.client && a.source == b.source && a.corked == b.corked;
}

// GoogleTest calls this when a match fails; a live stream of client 7 on source 3 prints as
// "{client 7, source 3}", and a missing index as "none" rather than as a number.
void PrintTo(const RecordingStream& s, std::ostream* os) {
    *os << "{client " << (s.client ? std::to_string(*s.client) : "none") << ", source "
        << (s.source ? std::to_string(*s.source) : "none") << (s.corked ? ", corked}" : "}");
}

namespace pulse {
namespace {

namespace t = fixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using Streams = std::vector<RecordingStream>;
using Indices = std::vector<std::uint32_t>;

// The body of a reply payload, after its command and tag.
TagReader bodyOf(const Bytes& payload) {
    // A payload that does not read fails the test through EXPECT, since ASSERT cannot be used in a
    // function that returns a value. The empty reader handed back then keeps the caller from
    // dereferencing an empty optional.
    auto reply = readReply(payload);
    EXPECT_TRUE(reply);
    return reply ? reply->body : TagReader({});
}

TEST(Requests, AuthenticationOffersTheNewestVersionWithoutSharedMemory) {
    // Only the first and last bytes are set, and they differ, so a cookie sent shifted, reversed
    // or cut at either end would not match.
    Cookie cookie{};
    cookie.front() = 0xAB;
    cookie.back() = 0xCD;
    // Command 8, tag 5, version 35, then the cookie as one block of bytes. The version goes out
    // bare: the bits above it are where a peer flags shared memory, so leaving them clear offers
    // none.
    EXPECT_EQ(authRequest(5, cookie), t::join({t::u32(8), t::u32(5), t::u32(35),
                                               t::arbitrary(Bytes(cookie.begin(), cookie.end()))}));
}

TEST(Requests, NamingTheClientGivesItsApplicationName) {
    // The name travels as a property list with a single entry, not as a plain string.
    EXPECT_EQ(setClientNameRequest(1, "voxwatch"),
              t::join({t::u32(9), t::u32(1), t::proplist({{"application.name", "voxwatch"}})}));
}

TEST(Requests, AListIsItsCommandAndTag) {
    // There are no arguments after the tag; the literal 32 also pins the value of the command
    // constant.
    EXPECT_EQ(listRequest(command::getSourceOutputInfoList, 2), t::join({t::u32(32), t::u32(2)}));
}

TEST(Replies, CommandAndTagComeFirst) {
    // An error is still a readable reply: the command is handed back as it came, and telling
    // errors from answers is left to whoever asked.
    const Bytes payload = t::errorReply(7, 1);
    const auto reply = readReply(payload);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, command::error);
    EXPECT_EQ(reply->tag, 7u);
    // A command without a tag is refused just as an empty payload is, because both numbers are
    // needed to match a reply to its request.
    EXPECT_FALSE(readReply(t::u32(2)));
    EXPECT_FALSE(readReply({}));
}

TEST(AuthReply, GivesTheVersionBothSidesSpeak) {
    EXPECT_THAT(readAuthReply(TagReader(t::u32(35))), Optional(35u));
    // The two top bits are flags, not part of the number: 0xC0000023 on the wire has to come out
    // as 35.
    EXPECT_THAT(readAuthReply(TagReader(t::u32(0x80000000u | 0x40000000u | 35))), Optional(35u));
    EXPECT_THAT(readAuthReply(TagReader(t::u32(22))), Optional(22u));
    // The result is the lower of the server's version and 35, the one offered in the
    // authentication request, so 40 gives 35 while 22 and 8 pass through unchanged.
    EXPECT_THAT(readAuthReply(TagReader(t::u32(40))), Optional(35u)); // a newer server
    EXPECT_THAT(readAuthReply(TagReader(t::u32(8))), Optional(8u));   // too old, said as such
}

TEST(AuthReply, AnythingButOneNumberIsMalformed) {
    // The body must hold one number and nothing else: no bytes, a second number after a good first
    // one, and the right digits sent as text all fail.
    EXPECT_FALSE(readAuthReply(TagReader({})));
    EXPECT_FALSE(readAuthReply(TagReader(t::join({t::u32(35), t::u32(0)}))));
    EXPECT_FALSE(readAuthReply(TagReader(t::text("35"))));
}

TEST(AuthReply, ThoseOfBothServersReadAsVersion35) {
    // The captures are whole payloads, so they pass through bodyOf first, unlike the bare bodies
    // built in the tests above.
    for (const char* server : {"pulseaudio-auth.payload", "pipewire-auth.payload"}) {
        EXPECT_THAT(readAuthReply(bodyOf(t::captured(server))), Optional(35u)) << server;
    }
}

TEST(ClientNameReply, IsTheClientsIndexAlone) {
    EXPECT_TRUE(readClientNameReply(TagReader(t::u32(4))));
    EXPECT_FALSE(readClientNameReply(TagReader({})));
    // A valid index with anything behind it is refused, so a reply of another shape is not taken
    // for this one.
    EXPECT_FALSE(readClientNameReply(TagReader(t::join({t::u32(4), t::u32(4)}))));
    for (const char* server : {"pulseaudio-client-name.payload", "pipewire-client-name.payload"}) {
        EXPECT_TRUE(readClientNameReply(bodyOf(t::captured(server)))) << server;
    }
}

TEST(SourceOutputs, PulseAudiosListReadsAsPactlListedIt) {
    // The numbers 512, 514 and 513 are clients, in the order the server sent them, which
    // ElementsAre checks as well. Two streams share source 1, one corked and one live, and each
    // stays an entry of its own.
    EXPECT_THAT(readSourceOutputs(bodyOf(t::captured("pulseaudio-source-outputs.payload"))),
                Optional(ElementsAre(RecordingStream{512, 1, true}, RecordingStream{514, 1, false},
                                     RecordingStream{513, 0, false})));
}

TEST(SourceOutputs, PipeWiresListReadsAsPactlListedIt) {
    // Source 48 again has one live and one corked stream. Sources 48, 525 and 55 are the ones
    // whose own descriptions are read further down, where only 525 turns out to be a monitor.
    EXPECT_THAT(
        readSourceOutputs(bodyOf(t::captured("pipewire-source-outputs.payload"))),
        Optional(ElementsAre(RecordingStream{737, 48, false}, RecordingStream{735, 48, true},
                             RecordingStream{736, 525, false}, RecordingStream{738, 55, false})));
}

TEST(SourceOutputs, NoClientAndNoSourceAreNone) {
    // The second entry uses 0 for both indices because 0 is a valid index and must not be mistaken
    // for "none".
    const Bytes body =
        t::join({t::sourceOutput(1, t::none, t::none, false), t::sourceOutput(2, 0, 0, true)});
    EXPECT_THAT(readSourceOutputs(TagReader(body)),
                Optional(ElementsAre(RecordingStream{std::nullopt, std::nullopt, false},
                                     RecordingStream{0, 0, true})));
}

TEST(SourceOutputs, AnEmptyListHasNoStreams) {
    // No streams is a good answer and differs from a malformed one: the optional is filled and the
    // list inside it is empty.
    EXPECT_THAT(readSourceOutputs(TagReader({})), Optional(IsEmpty()));
}

// A list cut anywhere but between its entries is malformed; cut between them, it is the
// shorter list.
TEST(SourceOutputs, CutShortIsMalformedUnlessBetweenEntries) {
    const Bytes first = t::sourceOutput(1, 7, 3, false);
    const Bytes body = t::join({first, t::sourceOutput(2, 8, 3, true)});
    // Tries each proper prefix, from 0 bytes to one short of the whole. Inside the second entry
    // the result has to be nothing at all, not the first stream alone, since a partial list would
    // pass for a complete one.
    for (std::size_t length = 0; length < body.size(); ++length) {
        const auto streams = readSourceOutputs(TagReader(ByteView(body).first(length)));
        if (length == 0) {
            EXPECT_THAT(streams, Optional(IsEmpty()));
        } else if (length == first.size()) {
            EXPECT_THAT(streams, Optional(ElementsAre(RecordingStream{7, 3, false})));
        } else {
            EXPECT_FALSE(streams) << "cut to " << length << " bytes";
        }
    }
}

TEST(SourceOutputs, AFieldOfTheWrongKindIsMalformed) {
    Bytes body = t::sourceOutput(1, 7, 3, false);
    const Bytes corkedFalse = t::boolean(false);
    // The corked flag is the first "0" after the properties; make it a number.
    const Bytes properties = t::proplist({{"media.name", "Recording"}});
    // Searching for the encoded properties finds the flag without counting the bytes of the fields
    // before it. This relies on sourceOutput writing exactly this list with the corked flag right
    // behind it.
    const auto at = std::search(body.begin(), body.end(), properties.begin(), properties.end()) +
                    static_cast<std::ptrdiff_t>(properties.size());
    // Makes sure the byte is the type tag of a false flag before it is overwritten; damage to some
    // other field would make the test pass for the wrong reason.
    ASSERT_EQ(*at, '0');
    *at = 'L';
    EXPECT_FALSE(readSourceOutputs(TagReader(body)));
}

// The printer is a friend so that GoogleTest finds it and names the capture in a failure.
struct CapturedSource {
    friend void PrintTo(const CapturedSource& c, std::ostream* os) { *os << c.file; }
    std::string file;
    bool monitor;
};

class CapturedSources : public ::testing::TestWithParam<CapturedSource> {};

// Version 35 is what the captured authentication replies settle on. The reader has to be told,
// because the layout of a source's ports depends on it.
TEST_P(CapturedSources, SayWhetherTheyAreMonitors) {
    EXPECT_THAT(readSourceIsMonitor(bodyOf(t::captured(GetParam().file)), 35),
                Optional(GetParam().monitor));
}

// PipeWire lists an Audio/Duplex node as a sink whose monitor is the node's own source (55);
// the source itself says it monitors nothing.
INSTANTIATE_TEST_SUITE_P(Servers, CapturedSources,
                         ::testing::Values(CapturedSource{"pulseaudio-source-0.payload", true},
                                           CapturedSource{"pulseaudio-source-1.payload", false},
                                           CapturedSource{"pipewire-source-525.payload", true},
                                           CapturedSource{"pipewire-source-48.payload", false},
                                           CapturedSource{"pipewire-source-55.payload", false}),
                         [](const auto& test) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "pipewire-source-48.payload" becomes "pipewire_source_48".
                             std::string name =
                                 test.param.file.substr(0, test.param.file.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Sources, ASourceThatIsNotThereIsNoSuchEntityOnBothServers) {
    for (const char* file : {"pulseaudio-source-9999.payload", "pipewire-source-9999.payload"}) {
        const Bytes payload = t::captured(file);
        const auto reply = readReply(payload);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->command, command::error);
        // The code is checked as well as the command, so that a source that has gone can be told
        // from a request that failed for another reason.
        EXPECT_THAT(readErrorCode(reply->body), Optional(errorNoEntity)) << file;
    }
    // An error's body is exactly one number; none and two are both malformed.
    EXPECT_FALSE(readErrorCode(TagReader({})));
    EXPECT_FALSE(readErrorCode(TagReader(t::join({t::u32(5), t::u32(5)}))));
}

TEST(Requests, DescribingASourceIsByIndexWithoutAName) {
    // The request has room for an index and a name; the null string, which has a type tag of its
    // own and is not an empty string, leaves the index 525 to decide.
    EXPECT_EQ(sourceRequest(4, 525), t::join({t::u32(23), t::u32(4), t::u32(525), t::nullText()}));
}

struct VersionCase {
    friend void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version " << c.version; }
    std::uint32_t version;
};

class SourceAtVersion : public ::testing::TestWithParam<VersionCase> {};

// Version 24 adds each port's availability, 34 its availability group and type; every other
// field the readers skip is there from version 22 on.
TEST_P(SourceAtVersion, PortsAreReadAsThatVersionWritesThem) {
    const std::uint32_t version = GetParam().version;
    // No port, one and several: a field missed or read twice within a port shows up in the fields
    // after it, and with three ports the loop has to stay in step. Sink 9 makes the source a
    // monitor, and no sink makes it an ordinary one.
    for (std::uint32_t ports : {0u, 1u, 3u}) {
        EXPECT_THAT(readSourceIsMonitor(TagReader(t::source(version, 4, 9, ports)), version),
                    Optional(true));
        EXPECT_THAT(readSourceIsMonitor(TagReader(t::source(version, 5, t::none, ports)), version),
                    Optional(false));
    }
}

TEST_P(SourceAtVersion, PortsOfAnotherVersionDoNotRead) {
    const std::uint32_t version = GetParam().version;
    for (std::uint32_t other : {22u, 24u, 34u}) {
        // Versions 22 to 23, 24 to 33 and 34 to 35 share a layout, so pairs within a group are
        // skipped: at version 33 the entry written as 24 would read well, while those written as
        // 22 and 34 must fail. The entry has one port because without ports the layouts do not
        // differ.
        if ((other >= 34) != (version >= 34) || (other >= 24) != (version >= 24)) {
            EXPECT_FALSE(readSourceIsMonitor(TagReader(t::source(other, 4, 9, 1)), version))
                << "written as " << other;
        }
    }
}

// The first and last version of each of the three port layouts, which catches a limit that is off
// by one.
INSTANTIATE_TEST_SUITE_P(Versions, SourceAtVersion,
                         ::testing::Values(VersionCase{22}, VersionCase{23}, VersionCase{24},
                                           VersionCase{33}, VersionCase{34}, VersionCase{35}));

TEST(Sources, CutShortOrFollowedByMoreIsMalformed) {
    const Bytes entry = t::source(35, 4, 9, 1);
    // A source reply is one entry, not a list, so even the cut to 0 bytes is malformed here, and
    // so is a second whole entry behind the first.
    for (std::size_t length = 0; length < entry.size(); ++length) {
        EXPECT_FALSE(readSourceIsMonitor(TagReader(ByteView(entry).first(length)), 35))
            << "cut to " << length << " bytes";
    }
    EXPECT_FALSE(readSourceIsMonitor(TagReader(t::join({entry, entry})), 35));
}

TEST(Sources, AHugePortCountRunsOutOfBytesInsteadOfLooping) {
    Bytes body = t::source(35, 4, 9, 0);
    // The port count 0 followed by the null name of the active port is the pattern that locates
    // the count within the entry.
    const Bytes noPorts = t::join({t::u32(0), t::nullText()});
    const auto at = std::search(body.begin(), body.end(), noPorts.begin(), noPorts.end());
    // Without a match the copy below would write past the end of the body.
    ASSERT_NE(at, body.end());
    // Replaces the whole encoded number, one type byte and four value bytes, so the entry claims
    // 4294967295 ports that it does not hold. The reader must give up at the first read that fails
    // instead of counting on.
    std::copy_n(t::u32(0xFFFFFFFF).begin(), 5, at);
    EXPECT_FALSE(readSourceIsMonitor(TagReader(body), 35));
}

} // namespace
} // namespace pulse
} // namespace voxwatch
