// The two sources at once: the devices and an X server. The server is an Xephyr nested in an
// Xvfb, whose input comes from the outer server through Xephyr's own devices, which are not
// XTEST devices: to handpulse on the nested display, input from a device, as a real keyboard's
// reaches a real X server. Beside it, fake devices in a private mount namespace. The input of a
// virtual device reaches the X server too, through its driver, where it looks like any device's:
// so a key from the outer server right after one from a virtual device is that device's input,
// and software; right after a real device's, or with no device input at all, it is a device's.

#include "device_namespace.hpp"
#include "monitor_session.hpp"
#include "x_client.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <linux/input.h>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

TEST(CombinedSources, EachSourceKeepsItsWordAndAVirtualDevicesKeysStaySoftware) {
    ASSERT_NO_THROW(enterDeviceNamespace());
    ASSERT_TRUE(testsupport::onPath("Xvfb") && testsupport::onPath("Xephyr") &&
                testsupport::onPath("xdotool"))
        << "Xvfb, Xephyr and xdotool are installed by tools/setup test";
    FakeDevice keyboard(3, keyboardSpec());
    FakeDevice virtualKeyboard(9, virtualKeyboardSpec());
    testsupport::XServer outer;
    NestedServer nested(outer);
    auto monitor = startMonitor(nested.env());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    // The devices' key first, read before the server's copy of it comes, as the kernel hands a
    // key to every reader at once and the server passes it on after. Each step right after a
    // line, whose next line holds it and is the line the next step follows.
    // The outer server's key comes through the test's own XTEST client, at once: a quarter of
    // a second is all the server's copy may lag behind the device's key.
    XClient outerKeys(outer.display());
    constexpr std::uint8_t keycodeE = KEY_E + 8; // X keycodes are the kernel's, 8 up
    auto keyThenServer = [&](FakeDevice* device) {
        if (device != nullptr) {
            if (!device->write(frame({{EV_KEY, KEY_E, 1}})) ||
                !testsupport::waitUntil([&] { return device->drained(); }, 1s)) {
                return false;
            }
        }
        return outerKeys.pressKey(keycodeE);
    };
    const std::vector<std::function<bool()>> steps = {
        // The server's device key alone.
        [&] { return keyThenServer(nullptr); },
        // A virtual device's key, as the devices and the server see it.
        [&] { return keyThenServer(&virtualKeyboard); },
        // A real device's key, as both see it.
        [&] { return keyThenServer(&keyboard); },
        // An XTEST key, which no device sees.
        [&] {
            return xdotool(nested.env(), {"key", "f"});
        },
    };
    std::vector<std::string> lines;
    for (const auto& step : steps) {
        lines.push_back(step() ? monitor->readLine(3s).value_or("(no line)")
                               : "(the input could not be made)");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"1 0 0 0", "1 0 0 1", "1 0 0 0", "1 0 0 1"}));
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

} // namespace
} // namespace handpulse::testing
