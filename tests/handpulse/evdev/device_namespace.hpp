#pragma once

// Fake input devices for the end-to-end tests of handpulse's device source. The test process
// enters a private mount namespace of its own (as root), where tmpfs lies over /dev (holding
// binds of the few real nodes programs need, so that nothing made there reaches the real /dev),
// /sys/class/input and /sys/devices. A fake device is laid out there as the kernel lays out a
// real one: its folder under /sys/devices with its capability files, the class link to it, and
// its node in /dev/input, a FIFO that the test feeds real struct input_event records. Nothing
// outlives the test process: the namespace and every mount in it end with it.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace handpulse::testing {

// Enters the namespace; /dev/input is made there unless `withInputFolder` is false.
void enterDeviceNamespace(bool withInputFolder = true);

// One record, with the time the kernel would give it.
std::vector<std::uint8_t> record(std::uint16_t type, std::uint16_t code, std::int32_t value);
// Records one after the other, each group ended by a SYN_REPORT as the kernel ends a frame.
struct Event {
    std::uint16_t type;
    std::uint16_t code;
    std::int32_t value;
};
std::vector<std::uint8_t> frame(std::initializer_list<Event> events);

// What a fake device is: its capability files' texts (a missing one is left out).
struct DeviceSpec {
    std::string ev;
    std::string key = "0\n";
    std::string rel = "0\n";
    std::string abs = "0\n";
    std::string properties = "0\n";
    // Where its folder lies under /sys/devices: a bus path, or "virtual" for a device made
    // through uinput.
    std::string bus = "platform/i8042/serio0";
};

DeviceSpec keyboardSpec();
DeviceSpec mouseSpec();
DeviceSpec touchpadSpec();
DeviceSpec accelerometerSpec();
DeviceSpec joystickSpec();
DeviceSpec virtualKeyboardSpec();
DeviceSpec virtualMouseSpec();

class FakeDevice {
public:
    // Lays out /sys/devices/<bus>/input/input<number>/ and its event<number>, the class link,
    // then the node /dev/input/event<number>, with `mode` (the node's owner is root).
    FakeDevice(int number, const DeviceSpec& spec, unsigned mode = 0600);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    const std::string& node() const { return node_; }
    // Writes bytes to the node; false when they did not all go in.
    bool write(const std::vector<std::uint8_t>& bytes);
    // Whether the reader has taken everything written so far.
    bool drained() const;
    // Closes the test's end of the FIFO: the reader then finds its end.
    void closeWriter();
    // Removes the node, then the sysfs folder and link, as the kernel does when it goes.
    void remove();

private:
    std::string node_;
    std::filesystem::path folder_;
    std::filesystem::path link_;
    int fd_ = -1;
    bool removed_ = false;
};

} // namespace handpulse::testing
