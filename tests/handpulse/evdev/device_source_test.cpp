// The device source end to end: the real program reads fake devices in a private mount
// namespace (device_namespace.hpp). Each case is one run of the program through several
// seconds, one kind of input in each.

#include "device_namespace.hpp"
#include "monitor_session.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace handpulse::testing {
namespace {

using namespace std::chrono_literals;

testsupport::Environment withoutDisplay() {
    return testsupport::environmentWith({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
}

bool isReportLine(const std::string& line) {
    static const std::regex digits("[01] [01] [01] [01]");
    return std::regex_match(line, digits);
}

struct Write {
    FakeDevice* device;
    std::vector<std::uint8_t> bytes;
};

// Writes the records and waits until the program has read them all.
bool feed(const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        if (!write.device->write(write.bytes)) {
            return false;
        }
    }
    return testsupport::waitUntil(
        [&] {
            return std::all_of(writes.begin(), writes.end(),
                               [](const Write& write) { return write.device->drained(); });
        },
        2s);
}

// What a step does to the devices; false when it could not.
using Step = std::function<bool()>;

Step writing(std::vector<Write> writes) {
    return [writes = std::move(writes)] {
        return feed(writes);
    };
}

// Each step taken right after a line has come, and the next line: the one whose window holds
// what the step did, which is also the line the next step follows.
std::vector<std::string> linesAfterEach(testsupport::Child& monitor,
                                        const std::vector<Step>& steps) {
    std::vector<std::string> lines;
    if (!monitor.readLine(3s)) {
        return {"(no line before the input)"};
    }
    for (const Step& step : steps) {
        if (!step()) {
            lines.emplace_back("(the step could not be taken)");
            break;
        }
        lines.push_back(monitor.readLine(3s).value_or("(no line)"));
    }
    return lines;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void expectReportLines(testsupport::Child& monitor, int count, const std::string& context) {
    for (int i = 0; i < count; ++i) {
        auto line = monitor.readLine(3s);
        ASSERT_TRUE(line) << "no line " << context;
        EXPECT_TRUE(isReportLine(*line)) << *line << " " << context;
    }
}

TEST(DeviceSource, KeysClicksAndMovesFromEachKindOfDevice) {
    ASSERT_NO_THROW(enterDeviceNamespace());
    FakeDevice keyboard(3, keyboardSpec());
    FakeDevice mouse(5, mouseSpec());
    FakeDevice touchpad(6, touchpadSpec());
    FakeDevice accelerometer(7, accelerometerSpec());
    FakeDevice joystick(8, joystickSpec());
    auto monitor = startMonitor(withoutDisplay());

    const std::vector<Step> steps = {
        // A key press.
        writing({{&keyboard, frame({{EV_MSC, MSC_SCAN, 0x70004}, {EV_KEY, KEY_A, 1}})}}),
        // A click.
        writing({{&mouse, frame({{EV_KEY, BTN_LEFT, 1}}) + frame({{EV_KEY, BTN_LEFT, 0}})}}),
        // Motion and the wheel.
        writing({{&mouse, frame({{EV_REL, REL_X, 5}, {EV_REL, REL_Y, -2}}) +
                              frame({{EV_REL, REL_WHEEL, -1}, {EV_REL, REL_WHEEL_HI_RES, -120}})}}),
        // A finger on the touchpad.
        writing({{&touchpad, frame({{EV_ABS, ABS_MT_TRACKING_ID, 7},
                                    {EV_ABS, ABS_MT_POSITION_X, 1200},
                                    {EV_ABS, ABS_MT_POSITION_Y, 800},
                                    {EV_KEY, BTN_TOUCH, 1},
                                    {EV_KEY, BTN_TOOL_FINGER, 1},
                                    {EV_ABS, ABS_X, 1200},
                                    {EV_ABS, ABS_Y, 800}})}}),
        // Records that are no input: releases, scan codes, LEDs, a touch lifted, dropped
        // records; and an accelerometer's and a joystick's axes and a gamepad's button, devices
        // that are not even opened.
        [&] {
            return accelerometer.write(frame({{EV_ABS, ABS_X, 12}, {EV_ABS, ABS_Z, -980}})) &&
                   joystick.write(frame({{EV_ABS, ABS_X, 30000}, {EV_KEY, BTN_SOUTH, 1}})) &&
                   feed({{&keyboard, frame({{EV_KEY, KEY_A, 0}, {EV_MSC, MSC_SCAN, 0x70004}}) +
                                         frame({{EV_LED, LED_CAPSL, 1}}) +
                                         record(EV_SYN, SYN_DROPPED, 0)},
                         {&mouse, frame({{EV_KEY, BTN_RIGHT, 0}})},
                         {&touchpad, frame({{EV_KEY, BTN_TOUCH, 0},
                                            {EV_KEY, BTN_TOOL_FINGER, 0},
                                            {EV_ABS, ABS_MT_TRACKING_ID, -1},
                                            {EV_ABS, ABS_PRESSURE, 0}})}});
        },
    };
    EXPECT_EQ(linesAfterEach(*monitor, steps),
              (std::vector<std::string>{"1 0 0 0", "0 1 0 0", "1 0 1 0", "0 0 1 0", idleLine}));
    EXPECT_FALSE(accelerometer.drained() || joystick.drained()) << "read, though not input";
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(DeviceSource, VirtualDevicesAloneAndBesideARealOne) {
    ASSERT_NO_THROW(enterDeviceNamespace());
    FakeDevice keyboard(3, keyboardSpec());
    FakeDevice virtualKeyboard(9, virtualKeyboardSpec());
    FakeDevice virtualMouse(10, virtualMouseSpec());
    auto monitor = startMonitor(withoutDisplay());
    auto press = frame({{EV_KEY, KEY_B, 1}}) + frame({{EV_KEY, KEY_B, 0}});

    // A virtual key, virtual motion, a virtual and a real key, a virtual click beside a real key.
    const std::vector<Step> steps = {
        writing({{&virtualKeyboard, press}}),
        writing({{&virtualMouse, frame({{EV_REL, REL_X, 3}})}}),
        writing({{&virtualKeyboard, press}, {&keyboard, press}}),
        writing({{&virtualMouse, frame({{EV_KEY, BTN_LEFT, 1}})}, {&keyboard, press}}),
    };
    EXPECT_EQ(linesAfterEach(*monitor, steps),
              (std::vector<std::string>{"1 0 0 1", "0 0 1 1", "1 0 0 0", "1 1 0 0"}));
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

// The program runs as an ordinary user in a group that the device nodes are given, as udev
// gives them the input group once they are made.
TEST(DeviceHotplug, DevicesComeGoAndBecomeReadable) {
    ASSERT_NO_THROW(enterDeviceNamespace(false));
    constexpr gid_t inputGroup = 12345;
    auto monitor = std::make_unique<testsupport::Child>(
        std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534",
                                 "--groups=" + std::to_string(inputGroup), HANDPULSE_PATH},
        withoutDisplay());
    auto press = frame({{EV_KEY, KEY_C, 1}});
    std::unique_ptr<FakeDevice> device;
    auto plug = [&](int number, const DeviceSpec& spec, unsigned mode) {
        device = std::make_unique<FakeDevice>(number, spec, mode);
    };
    auto unplug = [&] {
        device->remove();
        device.reset();
    };

    const std::vector<Step> steps = {
        // Without /dev/input at all, the folder comes with its first device, readable by root
        // alone at first.
        [&] {
            std::filesystem::create_directory("/dev/input");
            plug(3, keyboardSpec(), 0600);
            return device->write(press);
        },
        // Made readable to the group, as udev does: what was written meanwhile is read then.
        [&] {
            return ::chown(device->node().c_str(), 0, inputGroup) == 0 &&
                   ::chmod(device->node().c_str(), 0660) == 0 && feed({{device.get(), press}});
        },
        [&] {
            unplug();
            return true;
        },
        // The same name, now a virtual device's.
        [&] {
            plug(3, virtualKeyboardSpec(), 0644);
            return feed({{device.get(), press}});
        },
        // The whole folder goes, while a removed node in it is still held open, and comes back
        // with another device.
        [&] {
            device->remove();
            return std::filesystem::remove("/dev/input");
        },
        [&] {
            device.reset();
            std::filesystem::create_directory("/dev/input");
            plug(4, mouseSpec(), 0644);
            return feed({{device.get(), frame({{EV_KEY, BTN_LEFT, 1}})}});
        },
    };
    EXPECT_EQ(
        linesAfterEach(*monitor, steps),
        (std::vector<std::string>{idleLine, "1 0 0 0", idleLine, "1 0 0 1", idleLine, "0 1 0 0"}));
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(DeviceSource, GarbageShortRecordsAndADeviceThatVanishesMidRecord) {
    ASSERT_NO_THROW(enterDeviceNamespace());
    FakeDevice keyboard(3, keyboardSpec());
    FakeDevice mouse(5, mouseSpec());
    auto monitor = startMonitor(withoutDisplay());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    // Random bytes: on the keyboard whole records' worth, on the mouse an odd length.
    std::mt19937 random(20240601);
    auto garbage = [&](std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& byte : bytes) {
            byte = static_cast<std::uint8_t>(random());
        }
        return bytes;
    };
    double cpuBefore = cpuSeconds(monitor->pid());
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(keyboard.write(garbage(sizeof(input_event) * 500)));
    ASSERT_TRUE(mouse.write(garbage(4001)));
    expectReportLines(*monitor, 1, "after the garbage");
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(cpuSeconds(monitor->pid()) - cpuBefore, idleCpuShare * wall);

    auto press = frame({{EV_KEY, KEY_D, 1}});
    std::vector<std::uint8_t> head(press.begin(), press.begin() + 10);
    std::vector<std::uint8_t> rest(press.begin() + 10, press.end());
    auto motion = frame({{EV_REL, REL_X, 1}});
    const std::vector<Step> steps = {
        // A record written in two pieces, the first read before the rest comes, counts once
        // whole.
        [&] {
            return feed({{&keyboard, head}}) && feed({{&keyboard, rest}});
        },
        // The mouse goes in the middle of a record: its writer leaves, then its node and folder.
        [&] {
            bool written =
                mouse.write(std::vector<std::uint8_t>(motion.begin(), motion.begin() + 7));
            mouse.closeWriter();
            mouse.remove();
            return written;
        },
        writing({{&keyboard, press}}),
    };
    EXPECT_EQ(linesAfterEach(*monitor, steps),
              (std::vector<std::string>{"1 0 0 0", idleLine, "1 0 0 0"}));
    EXPECT_TRUE(monitor->running());
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

TEST(DeviceSource, AFloodOfTenThousandEventsASecond) {
    ASSERT_NO_THROW(enterDeviceNamespace());
    FakeDevice mouse(5, mouseSpec());
    auto monitor = startMonitor(withoutDisplay());
    ASSERT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);

    // A hundred records every 10 ms.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread flood([&] {
        std::vector<std::uint8_t> batch;
        for (int i = 0; i < 50; ++i) {
            batch =
                batch + record(EV_REL, REL_X, i % 2 == 0 ? 1 : -1) + record(EV_SYN, SYN_REPORT, 0);
        }
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            if (mouse.write(batch)) {
                written += 100;
            }
            next += 10ms;
            std::this_thread::sleep_until(next);
        }
    });
    Stretch during = nextLines(*monitor, 3);
    stop = true;
    flood.join();

    EXPECT_EQ(during.lines, std::vector<std::string>(3, "0 0 1 0"));
    EXPECT_LT(during.wallSeconds, 4.0) << "three lines took " << during.wallSeconds << " s";
    EXPECT_GT(written.load(), 20000) << "the flood was too thin to tell";
    EXPECT_LT(during.cpuSeconds, idleCpuShare * during.wallSeconds)
        << during.cpuSeconds << " s of CPU in " << during.wallSeconds << " s";
    // The flood over, the lines go back to idle within a line.
    monitor->readLine(3s);
    EXPECT_EQ(monitor->readLine(3s).value_or("(no line)"), idleLine);
    monitor->stop();
    EXPECT_EQ(monitor->readAllStderr(1s), "");
}

} // namespace
} // namespace handpulse::testing
