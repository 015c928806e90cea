#include "attribution_linux.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace handpulse::chooser {
namespace {

struct Case {
    const char* name;
    std::optional<double> virtualAt; // when a virtual device gave the same kind of input
    std::optional<double> realAt;    // when a real device did
    EventType deviceType;            // the devices' input, of this type
    EventType serverType;            // the X server's device input, at 10.0
    bool fromVirtual;
};

class AttributionCases : public ::testing::TestWithParam<Case> {};

TEST_P(AttributionCases, TheServersDeviceInputIsAVirtualDevicesOnlyWhenTheDevicesSaySo) {
    const Case& c = GetParam();
    Attribution attribution;
    if (c.virtualAt) {
        attribution.deviceInput(c.deviceType, true, *c.virtualAt);
    }
    if (c.realAt) {
        attribution.deviceInput(c.deviceType, false, *c.realAt);
    }
    EXPECT_EQ(attribution.fromVirtualDevice(c.serverType, 10.0), c.fromVirtual);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributionCases,
    ::testing::Values(
        // The devices saw nothing: a nested server, one on another machine, unreadable devices.
        Case{"DevicesSawNothing", std::nullopt, std::nullopt, keyDown, keyDown, false},
        Case{"VirtualKeyJustBefore", 9.99, std::nullopt, keyDown, keyDown, true},
        Case{"VirtualKeyAtTheSameMoment", 10.0, std::nullopt, keyDown, keyDown, true},
        Case{"VirtualKeyAtTheEdge", 10.0 - sameInputWithin, std::nullopt, keyDown, keyDown, true},
        Case{"VirtualKeyTooLongAgo", 9.5, std::nullopt, keyDown, keyDown, false},
        Case{"RealKeyJustBefore", std::nullopt, 9.99, keyDown, keyDown, false},
        // Both at once: the real one may be what the server saw.
        Case{"RealAndVirtualKeys", 9.99, 9.98, keyDown, keyDown, false},
        Case{"RealKeyLongBeforeTheVirtualOne", 9.99, 5.0, keyDown, keyDown, true},
        // The kinds are kept apart: a virtual keyboard says nothing of a mouse.
        Case{"VirtualKeyServerClick", 9.99, std::nullopt, keyDown, leftMouseDown, false},
        Case{"VirtualKeyServerWheel", 9.99, std::nullopt, keyDown, scrollWheel, false},
        Case{"VirtualWheelServerWheel", 9.99, std::nullopt, scrollWheel, scrollWheel, true},
        // Within a kind, any of its types: a button's press, motion or a drag.
        Case{"VirtualRightClickServerLeft", 9.99, std::nullopt, rightMouseDown, leftMouseDown,
             true},
        Case{"VirtualMotionServerDrag", 9.99, std::nullopt, mouseMoved, leftMouseDragged, true},
        Case{"VirtualMotionServerClick", 9.99, std::nullopt, mouseMoved, otherMouseDown, false},
        // A type of no kind is never a device's.
        Case{"ReleaseIsOfNoKind", 9.99, std::nullopt, keyUp, keyUp, false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
} // namespace handpulse::chooser
