#include "capabilities_evdev.hpp"
#include "sysfs_text.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace handpulse::evdev {
namespace {

using testing::bitmapText;

// ---- the bitmaps ----

TEST(ParseBitmap, WordsAreMostSignificantFirst) {
    // An AT keyboard's keys, as the kernel prints them.
    auto keys =
        parseBitmap<keyCount>("402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n");
    ASSERT_TRUE(keys);
    EXPECT_FALSE(keys->test(KEY_RESERVED));
    EXPECT_TRUE(keys->test(KEY_ESC));
    EXPECT_TRUE(keys->test(KEY_A));
    EXPECT_TRUE(keys->test(KEY_POWER)); // 116, in the second word
    EXPECT_TRUE(keys->test(0xd9));      // KEY_SEARCH, in the fourth
    EXPECT_FALSE(keys->test(BTN_LEFT));
    // A mouse's buttons: the fifth word, after four zero words.
    auto buttons = parseBitmap<keyCount>("1f0000 0 0 0 0\n");
    ASSERT_TRUE(buttons);
    for (unsigned code = 0; code < keyCount; ++code) {
        EXPECT_EQ(buttons->test(code), code >= BTN_LEFT && code <= BTN_EXTRA) << code;
    }
}

struct BitmapCase {
    const char* name;
    std::string text;
    std::optional<std::vector<unsigned>> set; // nothing: not a bitmap
};

class ParseBitmapCases : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(ParseBitmapCases, ReadsWhatIsPrintedAndNothingElse) {
    auto bits = parseBitmap<absCount * 2>(GetParam().text);
    ASSERT_EQ(bits.has_value(), GetParam().set.has_value());
    if (bits) {
        std::vector<unsigned> set;
        for (unsigned bit = 0; bit < bits->size(); ++bit) {
            if (bits->test(bit)) {
                set.push_back(bit);
            }
        }
        EXPECT_EQ(set, *GetParam().set);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseBitmapCases,
    ::testing::Values(
        BitmapCase{"Zero", "0\n", std::vector<unsigned>{}},
        BitmapCase{"NoLineFeed", "3", std::vector<unsigned>{0, 1}},
        BitmapCase{"UpperCase", "A", std::vector<unsigned>{1, 3}},
        BitmapCase{"SixteenDigits", "8000000000000001", std::vector<unsigned>{0, 63}},
        BitmapCase{"SecondWord", "1 0\n", std::vector<unsigned>{64}},
        BitmapCase{"ExtraSpaces", "  1   0 \n", std::vector<unsigned>{64}},
        // Words beyond the 128 bits asked for name codes that cannot be: they are dropped.
        BitmapCase{"WiderThanAsked", "ff 1 0\n", std::vector<unsigned>{64}},
        BitmapCase{"SeventeenDigits", "10000000000000000", std::nullopt},
        BitmapCase{"NotHex", "12g4\n", std::nullopt}, BitmapCase{"Sign", "-1\n", std::nullopt},
        BitmapCase{"Prefix", "0x10\n", std::nullopt}, BitmapCase{"Empty", "", std::nullopt},
        BitmapCase{"OnlySpace", " \n", std::nullopt},
        BitmapCase{"Nul", std::string("1\0 2", 4), std::nullopt}),
    [](const ::testing::TestParamInfo<BitmapCase>& param) {
        return std::string(param.param.name);
    });

TEST(ParseBitmap, AVeryLongTextKeepsOnlyTheWordsThatFit) {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "ffffffffffffffff ";
    }
    text += "5\n";
    auto bits = parseBitmap<eventTypeCount>(text);
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->to_ulong(), 5U);
}

// ---- the classification ----

struct Device {
    const char* name;
    CapabilityTexts texts;
    bool counted;
    bool absolutePointing;
};

// The capability files of real devices, by the codes they name.
std::vector<Device> devices() {
    static const std::string synKeyMscLedRep = bitmapText({EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP});
    static const std::string keyboardKeys = bitmapText({KEY_ESC, KEY_A, KEY_LEFTSHIFT, KEY_SPACE});
    static const std::string synKeyRelMsc = bitmapText({EV_SYN, EV_KEY, EV_REL, EV_MSC});
    static const std::string mouseButtons = bitmapText({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE});
    static const std::string mouseAxes =
        bitmapText({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES});
    static const std::string synKeyAbs = bitmapText({EV_SYN, EV_KEY, EV_ABS});
    static const std::string touchpadKeys =
        bitmapText({BTN_LEFT, BTN_TOOL_FINGER, BTN_TOOL_QUINTTAP, BTN_TOUCH, BTN_TOOL_DOUBLETAP,
                    BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP});
    static const std::string touchAxes =
        bitmapText({ABS_X, ABS_Y, ABS_PRESSURE, ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y,
                    ABS_MT_TRACKING_ID});
    static const std::string pointerButtonpad =
        bitmapText({INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD});
    static const std::string touchOnly = bitmapText({BTN_TOUCH});
    static const std::string mtOnly =
        bitmapText({ABS_MT_SLOT, ABS_MT_POSITION_X, ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID});
    static const std::string direct = bitmapText({INPUT_PROP_DIRECT});
    static const std::string penKeys =
        bitmapText({BTN_TOOL_PEN, BTN_TOOL_RUBBER, BTN_TOUCH, BTN_STYLUS, BTN_STYLUS2});
    static const std::string penAxes =
        bitmapText({ABS_X, ABS_Y, ABS_PRESSURE, ABS_DISTANCE, ABS_TILT_X, ABS_TILT_Y});
    static const std::string synKeyRelAbsMsc = bitmapText({EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC});
    static const std::string tabletButtons = bitmapText({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE});
    static const std::string wheel = bitmapText({REL_WHEEL});
    static const std::string xy = bitmapText({ABS_X, ABS_Y});
    static const std::string synAbs = bitmapText({EV_SYN, EV_ABS});
    static const std::string xyz = bitmapText({ABS_X, ABS_Y, ABS_Z});
    static const std::string accelerometer = bitmapText({INPUT_PROP_ACCELEROMETER});
    static const std::string synKeyAbsFf = bitmapText({EV_SYN, EV_KEY, EV_ABS, EV_FF});
    static const std::string padButtons =
        bitmapText({BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_START, BTN_MODE});
    static const std::string stickAxes =
        bitmapText({ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y});
    static const std::string synSw = bitmapText({EV_SYN, EV_SW});
    static const std::string synKey = bitmapText({EV_SYN, EV_KEY});
    static const std::string power = bitmapText({KEY_POWER});
    static const std::string synSnd = bitmapText({EV_SYN, EV_SND});
    static const std::string noCodes = "0\n";
    return {
        {"Keyboard", {synKeyMscLedRep, keyboardKeys, noCodes, noCodes, noCodes}, true, false},
        {"Mouse", {synKeyRelMsc, mouseButtons, mouseAxes, noCodes, noCodes}, true, false},
        {"Touchpad", {synKeyAbs, touchpadKeys, noCodes, touchAxes, pointerButtonpad}, true, true},
        {"Touchscreen", {synKeyAbs, touchOnly, noCodes, mtOnly, direct}, true, true},
        {"Tablet", {synKeyAbs, penKeys, noCodes, penAxes, direct}, true, true},
        // A virtual machine's tablet: absolute axes and a mouse's buttons, no touch.
        {"AbsoluteMouse", {synKeyRelAbsMsc, tabletButtons, wheel, xy, noCodes}, true, true},
        {"Accelerometer", {synAbs, noCodes, noCodes, xyz, accelerometer}, false, false},
        // An accelerometer that says what it is, even beside a button that would make it pointing.
        {"AccelerometerWithTouch",
         {synKeyAbs, touchOnly, noCodes, xyz, accelerometer},
         false,
         false},
        {"Gamepad", {synKeyAbsFf, padButtons, noCodes, stickAxes, noCodes}, false, false},
        {"Joystick", {synAbs, noCodes, noCodes, xy, noCodes}, false, false},
        {"LidSwitch",
         {synSw, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         false,
         false},
        {"PowerButton", {synKey, power, noCodes, noCodes, noCodes}, true, false},
        {"Speaker", {synSnd, noCodes, noCodes, noCodes, noCodes}, false, false},
        // Codes named without their event type count for nothing.
        {"KeysWithoutEvKey", {synSw, keyboardKeys, mouseAxes, touchAxes, noCodes}, false, false},
        // Files that cannot be read name nothing, but for ev, without which there is no device.
        {"OnlyEv",
         {synKeyRelMsc, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         false,
         false},
        {"GarbledKeys", {synKeyMscLedRep, "not a bitmap", noCodes, noCodes, noCodes}, false, false},
    };
}

class Classify : public ::testing::TestWithParam<Device> {};

TEST_P(Classify, CountsInputDevicesAndTellsPointingAxes) {
    auto capabilities = readCapabilities(GetParam().texts);
    ASSERT_TRUE(capabilities);
    DeviceClass kind = classify(*capabilities);
    EXPECT_EQ(kind.counted, GetParam().counted);
    EXPECT_EQ(kind.absolutePointing, GetParam().absolutePointing);
}

INSTANTIATE_TEST_SUITE_P(Devices, Classify, ::testing::ValuesIn(devices()),
                         [](const ::testing::TestParamInfo<Device>& param) {
                             return std::string(param.param.name);
                         });

TEST(ReadCapabilities, NoDeviceWithoutAReadableEvFile) {
    EXPECT_FALSE(readCapabilities({std::nullopt, "1\n", "3\n", "3\n", "0\n"}));
    EXPECT_FALSE(readCapabilities({"garbage", "1\n", "3\n", "3\n", "0\n"}));
}

TEST(KeyKind, KeyboardKeysPointerButtonsAndTheRest) {
    struct Case {
        unsigned code;
        KeyKind kind;
    };
    const Case cases[] = {
        {KEY_RESERVED, KeyKind::other},
        {KEY_ESC, KeyKind::keyboard},
        {KEY_LEFTSHIFT, KeyKind::keyboard},
        {KEY_POWER, KeyKind::keyboard},
        {0xff, KeyKind::keyboard},
        {BTN_MISC, KeyKind::other},
        {BTN_9, KeyKind::other},
        {BTN_LEFT, KeyKind::pointerButton},
        {BTN_TASK, KeyKind::pointerButton},
        {BTN_JOYSTICK, KeyKind::other},
        {BTN_SOUTH, KeyKind::other},
        {BTN_TOOL_PEN, KeyKind::other},
        {BTN_TOOL_FINGER, KeyKind::other},
        {BTN_TOUCH, KeyKind::other},
        {BTN_STYLUS, KeyKind::pointerButton},
        {BTN_STYLUS2, KeyKind::pointerButton},
        {BTN_STYLUS3, KeyKind::pointerButton},
        {BTN_TOOL_QUADTAP, KeyKind::other},
        {BTN_GEAR_UP, KeyKind::other},
        {KEY_OK, KeyKind::keyboard},
        {BTN_DPAD_UP, KeyKind::other},
        {BTN_DPAD_RIGHT, KeyKind::other},
        {KEY_ALS_TOGGLE, KeyKind::keyboard},
        {BTN_TRIGGER_HAPPY1, KeyKind::other},
        {BTN_TRIGGER_HAPPY40, KeyKind::other},
        {KEY_MAX, KeyKind::keyboard},
        {KEY_MAX + 1, KeyKind::other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyKind(c.code), c.kind) << "code 0x" << std::hex << c.code;
    }
}

} // namespace
} // namespace handpulse::evdev
