#include "records_evdev.hpp"
#include "sysfs_text.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace handpulse::evdev {
namespace {

using testing::bitmapText;

// The bytes of one record, as the kernel writes it.
std::vector<std::uint8_t> recordBytes(std::uint16_t type, std::uint16_t code, std::int32_t value,
                                      long seconds = 1700000000) {
    input_event event{};
    event.time.tv_sec = seconds;
    event.time.tv_usec = 123456;
    event.type = type;
    event.code = code;
    event.value = value;
    std::vector<std::uint8_t> bytes(sizeof event);
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

DeviceInput deviceOf(const CapabilityTexts& texts) {
    auto capabilities = readCapabilities(texts);
    EXPECT_TRUE(capabilities);
    return DeviceInput(*capabilities, classify(*capabilities));
}

// A device that declares everything the cases use: a keyboard's keys, a mouse's buttons and
// axes, a touchpad's touch and tools, a stylus's buttons, absolute positions and pressure.
DeviceInput everything() {
    return deviceOf({bitmapText({EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC, EV_SW, EV_LED, EV_REP}),
                     bitmapText({KEY_A, KEY_LEFTSHIFT, BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE,
                                 BTN_TASK, BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_PEN, BTN_STYLUS,
                                 BTN_STYLUS2, BTN_STYLUS3, BTN_SOUTH, BTN_0}),
                     bitmapText({REL_X, REL_Y, REL_Z, REL_RZ, REL_HWHEEL, REL_DIAL, REL_WHEEL,
                                 REL_MISC, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES}),
                     bitmapText({ABS_X, ABS_Y, ABS_PRESSURE, ABS_DISTANCE, ABS_TILT_X, ABS_MT_SLOT,
                                 ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID}),
                     "0\n"});
}

struct RecordCase {
    const char* name;
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
    std::optional<EventType> counted;
};

class CountRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CountRecord, OnADeviceThatDeclaresIt) {
    DeviceInput device = everything();
    const RecordCase& c = GetParam();
    EXPECT_EQ(device.count({c.type, c.code, c.value}), c.counted);
}

INSTANTIATE_TEST_SUITE_P(
    Records, CountRecord,
    ::testing::Values(RecordCase{"KeyPress", EV_KEY, KEY_A, 1, keyDown},
                      RecordCase{"KeyRepeat", EV_KEY, KEY_A, 2, keyDown},
                      RecordCase{"KeyRelease", EV_KEY, KEY_A, 0, std::nullopt},
                      RecordCase{"KeyOddValue", EV_KEY, KEY_A, 7, std::nullopt},
                      RecordCase{"ModifierPress", EV_KEY, KEY_LEFTSHIFT, 1, keyDown},
                      RecordCase{"LeftPress", EV_KEY, BTN_LEFT, 1, leftMouseDown},
                      RecordCase{"RightPress", EV_KEY, BTN_RIGHT, 1, rightMouseDown},
                      RecordCase{"MiddlePress", EV_KEY, BTN_MIDDLE, 1, otherMouseDown},
                      RecordCase{"TaskPress", EV_KEY, BTN_TASK, 1, otherMouseDown},
                      RecordCase{"ButtonRelease", EV_KEY, BTN_LEFT, 0, std::nullopt},
                      RecordCase{"ButtonRepeat", EV_KEY, BTN_LEFT, 2, std::nullopt},
                      RecordCase{"StylusPress", EV_KEY, BTN_STYLUS, 1, otherMouseDown},
                      RecordCase{"LowerStylusPress", EV_KEY, BTN_STYLUS2, 1, rightMouseDown},
                      RecordCase{"ThirdStylusPress", EV_KEY, BTN_STYLUS3, 1, otherMouseDown},
                      RecordCase{"Touch", EV_KEY, BTN_TOUCH, 1, std::nullopt},
                      RecordCase{"FingerTool", EV_KEY, BTN_TOOL_FINGER, 1, std::nullopt},
                      RecordCase{"PenTool", EV_KEY, BTN_TOOL_PEN, 1, std::nullopt},
                      RecordCase{"GamepadButton", EV_KEY, BTN_SOUTH, 1, std::nullopt},
                      RecordCase{"PadButton", EV_KEY, BTN_0, 1, std::nullopt},
                      RecordCase{"RelX", EV_REL, REL_X, 3, mouseMoved},
                      RecordCase{"RelYBack", EV_REL, REL_Y, -1, mouseMoved},
                      RecordCase{"RelZ", EV_REL, REL_Z, 1, mouseMoved},
                      RecordCase{"RelRz", EV_REL, REL_RZ, 1, mouseMoved},
                      RecordCase{"RelZero", EV_REL, REL_X, 0, std::nullopt},
                      RecordCase{"Wheel", EV_REL, REL_WHEEL, -1, scrollWheel},
                      RecordCase{"HorizontalWheel", EV_REL, REL_HWHEEL, 1, scrollWheel},
                      RecordCase{"HiResWheel", EV_REL, REL_WHEEL_HI_RES, 120, scrollWheel},
                      RecordCase{"HiResHorizontalWheel", EV_REL, REL_HWHEEL_HI_RES, -60,
                                 scrollWheel},
                      RecordCase{"Dial", EV_REL, REL_DIAL, 1, std::nullopt},
                      RecordCase{"RelMisc", EV_REL, REL_MISC, 1, std::nullopt},
                      RecordCase{"AbsX", EV_ABS, ABS_X, 100, mouseMoved},
                      RecordCase{"AbsY", EV_ABS, ABS_Y, 0, mouseMoved},
                      RecordCase{"MtX", EV_ABS, ABS_MT_POSITION_X, 100, mouseMoved},
                      RecordCase{"MtY", EV_ABS, ABS_MT_POSITION_Y, 100, mouseMoved},
                      RecordCase{"Pressure", EV_ABS, ABS_PRESSURE, 30, std::nullopt},
                      RecordCase{"Distance", EV_ABS, ABS_DISTANCE, 3, std::nullopt},
                      RecordCase{"Tilt", EV_ABS, ABS_TILT_X, 3, std::nullopt},
                      RecordCase{"Slot", EV_ABS, ABS_MT_SLOT, 1, std::nullopt},
                      RecordCase{"TrackingId", EV_ABS, ABS_MT_TRACKING_ID, 5, std::nullopt},
                      RecordCase{"SynReport", EV_SYN, SYN_REPORT, 0, std::nullopt},
                      RecordCase{"SynDropped", EV_SYN, SYN_DROPPED, 0, std::nullopt},
                      RecordCase{"MscScan", EV_MSC, MSC_SCAN, 0x70004, std::nullopt},
                      RecordCase{"MscTimestamp", EV_MSC, MSC_TIMESTAMP, 1000, std::nullopt},
                      RecordCase{"Switch", EV_SW, SW_LID, 1, std::nullopt},
                      RecordCase{"Led", EV_LED, LED_CAPSL, 1, std::nullopt},
                      RecordCase{"Repeat", EV_REP, REP_DELAY, 250, std::nullopt},
                      // Types and codes the device does not declare.
                      RecordCase{"UndeclaredKey", EV_KEY, KEY_B, 1, std::nullopt},
                      RecordCase{"UndeclaredButton", EV_KEY, BTN_EXTRA, 1, std::nullopt},
                      RecordCase{"UndeclaredAxis", EV_REL, REL_RX, 1, std::nullopt},
                      RecordCase{"UndeclaredType", EV_FF, 0, 1, std::nullopt},
                      RecordCase{"CodeBeyondKeys", EV_KEY, 0xFFFF, 1, std::nullopt},
                      RecordCase{"CodeBeyondAxes", EV_ABS, 0xFFFF, 1, std::nullopt},
                      RecordCase{"TypeBeyondTypes", 0xFFFF, 0, 1, std::nullopt}),
    [](const ::testing::TestParamInfo<RecordCase>& param) {
        return std::string(param.param.name);
    });

TEST(CountRecord, AbsoluteAxesOfADeviceThatDoesNotPointAreNoMovement) {
    // A joystick: absolute axes, no touch, tool or mouse button.
    DeviceInput joystick = deviceOf({bitmapText({EV_SYN, EV_KEY, EV_ABS}), bitmapText({BTN_SOUTH}),
                                     "0\n", bitmapText({ABS_X, ABS_Y}), "0\n"});
    EXPECT_EQ(joystick.count({EV_ABS, ABS_X, 10}), std::nullopt);
    // An accelerometer that also has a touch button.
    DeviceInput accelerometer =
        deviceOf({bitmapText({EV_SYN, EV_KEY, EV_ABS}), bitmapText({BTN_TOUCH}), "0\n",
                  bitmapText({ABS_X, ABS_Y, ABS_Z}), bitmapText({INPUT_PROP_ACCELEROMETER})});
    EXPECT_EQ(accelerometer.count({EV_ABS, ABS_Y, 10}), std::nullopt);
}

TEST(CountRecord, MotionWhileAButtonIsHeldIsItsDrag) {
    DeviceInput device = everything();
    struct Step {
        std::uint16_t type;
        std::uint16_t code;
        std::int32_t value;
        std::optional<EventType> counted;
    };
    const Step steps[] = {
        {EV_REL, REL_X, 1, mouseMoved},
        {EV_KEY, BTN_RIGHT, 1, rightMouseDown},
        {EV_REL, REL_X, 1, rightMouseDragged},
        {EV_KEY, BTN_LEFT, 1, leftMouseDown},
        // The left button's drag before the right one's.
        {EV_ABS, ABS_X, 5, leftMouseDragged},
        {EV_KEY, BTN_LEFT, 0, std::nullopt},
        {EV_REL, REL_Y, 1, rightMouseDragged},
        {EV_KEY, BTN_RIGHT, 0, std::nullopt},
        {EV_KEY, BTN_SIDE, 1, otherMouseDown},
        {EV_REL, REL_Y, 1, otherMouseDragged},
        // Records were dropped: what is held is no longer known, and nothing is.
        {EV_SYN, SYN_DROPPED, 0, std::nullopt},
        {EV_REL, REL_Y, 1, mouseMoved},
        {EV_KEY, BTN_STYLUS2, 1, rightMouseDown},
        {EV_ABS, ABS_MT_POSITION_X, 1, rightMouseDragged},
        {EV_KEY, BTN_STYLUS2, 0, std::nullopt},
        // A touch is not a button held.
        {EV_KEY, BTN_TOUCH, 1, std::nullopt},
        {EV_ABS, ABS_MT_POSITION_Y, 1, mouseMoved},
    };
    int i = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(device.count({step.type, step.code, step.value}), step.counted) << "step " << i;
        ++i;
    }
    EXPECT_EQ(device.held(), 0U);
}

// ---- the stream of records ----

std::vector<Record> feedInPieces(const std::vector<std::uint8_t>& bytes,
                                 const std::vector<std::size_t>& pieces) {
    RecordStream stream;
    std::vector<Record> records;
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
        stream.feed(std::span<const std::uint8_t>(bytes).subspan(at, piece),
                    [&](const Record& record) { records.push_back(record); });
        at += piece;
    }
    stream.feed(std::span<const std::uint8_t>(bytes).subspan(at),
                [&](const Record& record) { records.push_back(record); });
    return records;
}

TEST(RecordStream, RecordsCutAnywhereBetweenReadsComeWhole) {
    std::vector<std::uint8_t> bytes;
    for (int code : {KEY_A, KEY_B, KEY_C}) {
        auto record = recordBytes(EV_KEY, static_cast<std::uint16_t>(code), 1);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const std::vector<std::vector<std::size_t>> cuts = {
        {},      {1}, {23}, {24}, {25}, {10, 20, 30}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {47, 1}, {71}};
    for (const auto& pieces : cuts) {
        std::vector<Record> records = feedInPieces(bytes, pieces);
        ASSERT_EQ(records.size(), 3U) << ::testing::PrintToString(pieces);
        EXPECT_EQ(records[0].code, KEY_A);
        EXPECT_EQ(records[1].code, KEY_B);
        EXPECT_EQ(records[2].code, KEY_C);
        EXPECT_EQ(records[2].type, EV_KEY);
        EXPECT_EQ(records[2].value, 1);
    }
}

TEST(RecordStream, APartOfARecordWaitsForItsRest) {
    auto record = recordBytes(EV_REL, REL_X, -5);
    RecordStream stream;
    int whole = 0;
    stream.feed(std::span<const std::uint8_t>(record).first(10), [&](const Record&) { ++whole; });
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(stream.held(), 10U);
    stream.feed(std::span<const std::uint8_t>(record).subspan(10), [&](const Record& r) {
        ++whole;
        EXPECT_EQ(r.type, EV_REL);
        EXPECT_EQ(r.code, REL_X);
        EXPECT_EQ(r.value, -5);
    });
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(stream.held(), 0U);
}

} // namespace
} // namespace handpulse::evdev
