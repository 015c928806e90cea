// handpulse against a stand-in X server whose answers a test writes: device lists and device
// properties that claim more than they hold, events that do, events from devices nobody named,
// huge numbers of devices and storms of device changes. None of it may make the program crash,
// read past what the server sent (the sanitizer build watches), print, stall or ask the server
// again and again.

#include "fake_x_server.hpp"
#include "monitor_session.hpp"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::vector<std::uint8_t>>;

// The devices of a server like Xvfb: the two masters, their XTEST slaves, and a keyboard and a
// mouse with a scroll axis that are real devices.
constexpr std::uint16_t xtestPointer = 4;
constexpr std::uint16_t xtestKeyboard = 5;
constexpr std::uint16_t keyboard = 6;
constexpr std::uint16_t mouse = 7;
constexpr std::uint32_t xAndY = 0b11;
constexpr std::uint32_t verticalScroll = 0b1000;

std::vector<DeviceDescription> usualDevices() {
    return {
        {2, masterPointerType, "Virtual core pointer", {valuatorClass(0), valuatorClass(1)}},
        {3, masterKeyboardType, "Virtual core keyboard", {keyClass(4)}},
        {xtestPointer, slavePointerType, "Virtual core XTEST pointer", {valuatorClass(0)}},
        {xtestKeyboard, slaveKeyboardType, "Virtual core XTEST keyboard", {keyClass(4)}},
        {keyboard, slaveKeyboardType, "keyboard", {keyClass(4)}},
        {mouse,
         slavePointerType,
         "mouse",
         {valuatorClass(0), valuatorClass(1), valuatorClass(2), valuatorClass(3), scrollClass(3)}},
    };
}

std::vector<std::uint8_t> listOf(const std::vector<DeviceDescription>& devices) {
    XBytes infos;
    for (const DeviceDescription& device : devices) {
        infos.append(deviceInfo(device));
    }
    return queryDeviceReply(static_cast<std::uint16_t>(devices.size()), infos.bytes());
}

const std::vector<std::uint8_t> xtestSet = propertyReply(8, 1, {1});

StandInAnswers usualAnswers() {
    StandInAnswers answers;
    answers.devices = listOf(usualDevices());
    answers.properties = {{xtestPointer, xtestSet}, {xtestKeyboard, xtestSet}};
    return answers;
}

class StandInServer : public ::testing::Test {
protected:
    void start(StandInAnswers answers) {
        server = std::make_unique<FakeXServer>(std::move(answers));
        testsupport::Environment env =
            testsupport::environmentWith({{"DISPLAY", server->display()}});
        monitor = startMonitor(env);
        // The first line comes a second after the start, whether or not the set-up is done.
        ASSERT_EQ(monitor->readLine(30s).value_or("(no line)"), idleLine);
        ASSERT_EQ(server->xinputRequests(xiQueryDevice), 1) << "the devices looked up at start";
    }

    // Waits until the program has asked for `count` devices' properties, which with tens of
    // thousands of devices, under the sanitizers on a loaded machine, goes on after its first
    // lines; the number asked for by then.
    int propertiesAskedFor(int count) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (server->xinputRequests(xiGetProperty) < count &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        // Any request too many would have come right after the last awaited one.
        std::this_thread::sleep_for(100ms);
        return server->xinputRequests(xiGetProperty);
    }

    // Right after a line, sends `events`; the line that follows.
    std::string lineAfter(const Events& events) {
        if (!monitor->readLine(3s)) {
            return "(no line before the events)";
        }
        server->send(events);
        return monitor->readLine(3s).value_or("(no line)");
    }

    void TearDown() override {
        if (monitor) {
            EXPECT_TRUE(monitor->running()) << "the program ended";
            monitor->stop();
            EXPECT_EQ(monitor->readAllStderr(0ms), "");
        }
    }

    std::unique_ptr<FakeXServer> server;
    std::unique_ptr<testsupport::Child> monitor;
};

// ---- a server that tells the truth ----

struct EventCase {
    const char* name;
    Events events;
    const char* line;
};

void PrintTo(const EventCase& c, std::ostream* out) {
    *out << c.name;
}

class TruthfulServer : public StandInServer, public ::testing::WithParamInterface<EventCase> {};

TEST_P(TruthfulServer, EventsAreToldApartByTheirDevice) {
    start(usualAnswers());
    EXPECT_EQ(lineAfter(GetParam().events), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Events, TruthfulServer,
    ::testing::Values(
        EventCase{"DeviceKey", {rawEvent(rawKeyPressEvent, keyboard, 38)}, "1 0 0 0"},
        EventCase{"PostedKey", {rawEvent(rawKeyPressEvent, xtestKeyboard, 38)}, "1 0 0 1"},
        EventCase{"DeviceMotion", {rawEvent(rawMotionEvent, mouse, 0, {xAndY})}, "0 0 1 0"},
        EventCase{"PostedMotion", {rawEvent(rawMotionEvent, xtestPointer, 0, {xAndY})}, "0 0 1 1"},
        EventCase{
            "ValuatorScroll", {rawEvent(rawMotionEvent, mouse, 0, {verticalScroll})}, "1 0 0 0"},
        EventCase{"DeviceClick", {rawEvent(rawButtonPressEvent, mouse, 1)}, "0 1 0 0"},
        EventCase{"PostedWheel", {rawEvent(rawButtonPressEvent, xtestPointer, 5)}, "1 0 0 1"}),
    [](const ::testing::TestParamInfo<EventCase>& event) { return event.param.name; });

// ---- device lists that claim more than they hold ----

struct ListCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> reply;
    bool xtestListed = true; // whether the XTEST keyboard is described whole
};

void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

// The XTEST keyboard first, then a device whose description is broken in the way given.
std::vector<std::uint8_t> brokenAfterXtest(const std::function<void(XBytes&)>& breakIt,
                                           std::uint16_t count = 2) {
    XBytes infos;
    infos.append(deviceInfo(usualDevices()[3]));
    XBytes broken;
    broken.append(deviceInfo(usualDevices()[5]));
    breakIt(broken);
    infos.append(broken.bytes());
    return queryDeviceReply(count, infos.bytes());
}

class BogusDeviceList : public StandInServer, public ::testing::WithParamInterface<ListCase> {};

// The devices described whole before the broken one are known; events from the rest count as
// device input.
TEST_P(BogusDeviceList, KeepsWhatItCanReadAndNothingMore) {
    StandInAnswers answers = usualAnswers();
    answers.devices = GetParam().reply();
    start(answers);
    EXPECT_EQ(lineAfter({rawEvent(rawKeyPressEvent, xtestKeyboard, 38)}),
              GetParam().xtestListed ? "1 0 0 1" : "1 0 0 0");
    EXPECT_EQ(lineAfter({rawEvent(rawMotionEvent, mouse, 0, {xAndY})}), "0 0 1 0");
}

// Byte offsets in the mouse's description: its class count and name length, then its classes
// after the 12-byte head and the name "mouse" padded to 8.
constexpr std::size_t classCount = 6;
constexpr std::size_t nameLength = 8;
constexpr std::size_t firstClass = 12 + 8;

INSTANTIATE_TEST_SUITE_P(
    Replies, BogusDeviceList,
    ::testing::Values(
        ListCase{"MoreDevicesThanSent",
                 [] {
                     return brokenAfterXtest([](XBytes&) {}, 0xFFFF);
                 }},
        ListCase{"ClassCountBeyondTheReply",
                 [] {
                     return brokenAfterXtest(
                         [](XBytes& b) { b.set<std::uint16_t>(classCount, 0xFFFF); });
                 }},
        ListCase{"NameBeyondTheReply",
                 [] {
                     return brokenAfterXtest(
                         [](XBytes& b) { b.set<std::uint16_t>(nameLength, 0xFFFF); });
                 }},
        ListCase{"ClassOfLengthZero",
                 [] {
                     return brokenAfterXtest(
                         [](XBytes& b) { b.set<std::uint16_t>(firstClass + 2, 0); });
                 }},
        ListCase{"ClassLongerThanTheReply",
                 [] {
                     return brokenAfterXtest(
                         [](XBytes& b) { b.set<std::uint16_t>(firstClass + 2, 0xFFFF); });
                 }},
        ListCase{"KeyClassClaimingMoreKeysThanItHolds",
                 [] {
                     XBytes infos;
                     infos.append(deviceInfo(usualDevices()[3]));
                     DeviceDescription keys = usualDevices()[4];
                     keys.classes = {
                         XBytes().append(keyClass(2)).set<std::uint16_t>(6, 0xFFFF).bytes()};
                     infos.append(deviceInfo(keys));
                     return queryDeviceReply(2, infos.bytes());
                 }},
        ListCase{"ReplyEndingInsideADevice",
                 [] {
                     // The reply's own length says where it ends: inside the mouse.
                     auto whole = listOf(usualDevices());
                     std::vector<std::uint8_t> cut(whole.begin(), whole.end() - 24);
                     return XBytes()
                         .append(cut)
                         .set<std::uint32_t>(4, static_cast<std::uint32_t>((cut.size() - 32) / 4))
                         .bytes();
                 }},
        ListCase{"NoReplyBody", [] { return queryDeviceReply(40, {}); }, false}),
    [](const ::testing::TestParamInfo<ListCase>& list) { return list.param.name; });

// ---- device properties that claim more than they hold ----

struct PropertyCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    const char* keyLine; // a key from the device with that property
};

void PrintTo(const PropertyCase& c, std::ostream* out) {
    *out << c.name;
}

class BogusProperty : public StandInServer, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(BogusProperty, OnlyAWholeEightBitOneMakesADeviceSoftware) {
    StandInAnswers answers = usualAnswers();
    answers.properties[xtestKeyboard] = GetParam().reply;
    start(answers);
    EXPECT_EQ(lineAfter({rawEvent(rawKeyPressEvent, xtestKeyboard, 38)}), GetParam().keyLine);
}

std::vector<std::uint8_t> itemsWithoutData(std::uint32_t count) {
    auto reply = propertyReply(8, count, {});
    return XBytes().append(reply).set<std::uint32_t>(4, 0).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, BogusProperty,
    ::testing::Values(PropertyCase{"EightBitOne", xtestSet, "1 0 0 1"},
                      PropertyCase{"EightBitZero", propertyReply(8, 1, {0}), "1 0 0 0"},
                      PropertyCase{"ThirtyTwoBits", propertyReply(32, 1, {1, 0, 0, 0}), "1 0 0 0"},
                      PropertyCase{"SixteenBits", propertyReply(16, 1, {1, 0}), "1 0 0 0"},
                      PropertyCase{"ItemsClaimedButNotSent", itemsWithoutData(1000), "1 0 0 0"},
                      PropertyCase{"NoItems", propertyReply(8, 0, {}), "1 0 0 0"},
                      PropertyCase{"LongerThanAsked",
                                   propertyReply(8, 4096, std::vector<std::uint8_t>(4096, 1)),
                                   "1 0 0 1"}),
    [](const ::testing::TestParamInfo<PropertyCase>& property) { return property.param.name; });

// ---- events that claim more than they hold ----

TEST_F(StandInServer, EventsThatClaimMoreThanTheyHold) {
    start(usualAnswers());
    // A mask of 65535 words in an event that carries two.
    auto longMask = XBytes()
                        .append(rawEvent(rawMotionEvent, mouse, 0, {xAndY, 0}))
                        .set<std::uint16_t>(22, 0xFFFF)
                        .bytes();
    EXPECT_EQ(lineAfter({longMask}), "0 0 1 0");
    // The mask claimed, nothing carried beyond the event's fixed part.
    auto noMask =
        XBytes().append(rawEvent(rawMotionEvent, mouse, 0)).set<std::uint16_t>(22, 0xFFFF).bytes();
    EXPECT_EQ(lineAfter({noMask}), "0 0 1 0");
    // Button numbers far beyond any mouse's, pressed and released.
    EXPECT_EQ(lineAfter({rawEvent(rawButtonPressEvent, mouse, 0xFFFFFFFF),
                         rawEvent(rawButtonReleaseEvent, mouse, 0xFFFFFFFF),
                         rawEvent(rawButtonReleaseEvent, mouse, 32)}),
              "0 1 0 0");
    // Events of another extension and of unknown XInput types are not input.
    auto otherExtension =
        XBytes().append(rawEvent(rawKeyPressEvent, keyboard, 38)).set<std::uint8_t>(1, 77).bytes();
    auto unknownType = XBytes().append(rawEvent(99, keyboard, 38)).bytes();
    EXPECT_EQ(lineAfter({otherExtension, unknownType}), idleLine);
}

// ---- events from devices nobody named ----

TEST_F(StandInServer, EventsFromUnnamedDevicesCountAsDevicesWithoutAskingAgain) {
    start(usualAnswers());
    Events events;
    for (std::uint16_t source = 100; source < 5100; ++source) {
        events.push_back(rawEvent(rawKeyPressEvent, source, 38));
    }
    EXPECT_EQ(lineAfter(events), "1 0 0 0");
    EXPECT_EQ(server->xinputRequests(xiQueryDevice), 1);
}

// ---- storms of device changes ----

TEST_F(StandInServer, AStormOfDeviceChangesIsLookedUpOnce) {
    start(usualAnswers());
    // Afterwards the keyboard has become an XTEST device: the look-up did happen.
    StandInAnswers changed = usualAnswers();
    changed.properties[keyboard] = xtestSet;
    server->answer(changed);
    Events storm(20000, hierarchyChanged());
    storm.push_back(rawEvent(rawKeyPressEvent, keyboard, 38));
    EXPECT_EQ(lineAfter(storm), "1 0 0 1");
    EXPECT_EQ(server->xinputRequests(xiQueryDevice), 2);
    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
}

// ---- huge numbers of devices ----

TEST_F(StandInServer, TensOfThousandsOfDevices) {
    StandInAnswers answers;
    XBytes infos;
    constexpr std::uint16_t first = 10;
    constexpr std::uint16_t count = 30000;
    auto software = [](std::uint16_t id) {
        return id % 3 == 0;
    };
    for (std::uint16_t id = first; id < first + count; ++id) {
        infos.append(deviceInfo({id, slaveKeyboardType, "k" + std::to_string(id), {keyClass(1)}}));
        if (software(id)) {
            answers.properties[id] = xtestSet;
        }
    }
    answers.devices = queryDeviceReply(count, infos.bytes());
    start(answers);
    EXPECT_EQ(propertiesAskedFor(count), count);
    for (std::uint16_t id : {first, std::uint16_t{first + count / 2},
                             std::uint16_t{first + count - 1}, std::uint16_t{first + count - 2}}) {
        EXPECT_EQ(lineAfter({rawEvent(rawKeyPressEvent, id, 38)}),
                  software(id) ? "1 0 0 1" : "1 0 0 0")
            << "device " << id;
    }
}

// ---- a server without what is needed ----

TEST(StandInServerSetUp, AnOldXInputOrABrokenSetUpMeansNoTap) {
    for (bool oldVersion : {true, false}) {
        StandInAnswers answers = usualAnswers();
        if (oldVersion) {
            answers.xinputMinor = 0;
        } else {
            // The vendor text claimed longer than the whole set-up.
            answers.setup = XBytes().append(answers.setup).set<std::uint16_t>(24, 0xFFFF).bytes();
        }
        FakeXServer server(answers);
        auto monitor = startMonitor(testsupport::environmentWith({{"DISPLAY", server.display()}}));
        Stretch lines = nextLines(*monitor, 2);
        EXPECT_EQ(lines.lines, std::vector<std::string>(2, idleLine))
            << "old version " << oldVersion;
        EXPECT_LT(lines.cpuSeconds, idleCpuShare * lines.wallSeconds);
        EXPECT_EQ(server.xinputRequests(xiQueryDevice), 0) << "old version " << oldVersion;
        EXPECT_TRUE(monitor->running());
        monitor->stop();
        EXPECT_EQ(monitor->readAllStderr(0ms), "");
    }
}

} // namespace
} // namespace handpulse::testing
