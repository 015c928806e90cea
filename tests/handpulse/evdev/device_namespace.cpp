#include "device_namespace.hpp"

#include "sysfs_text.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <sched.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handpulse::testing {
namespace fs = std::filesystem;

namespace {

void check(bool done, const std::string& what) {
    if (!done) {
        throw std::runtime_error(what + ": " + std::strerror(errno));
    }
}

void mountTmpfs(const fs::path& at) {
    check(::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID, "mode=755,size=8m") == 0,
          "tmpfs over " + at.string());
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    check(static_cast<bool>(file), "writing " + path.string());
}

} // namespace

void enterDeviceNamespace(bool withInputFolder) {
    check(::geteuid() == 0, "a private mount namespace needs root");
    check(::unshare(CLONE_NEWNS) == 0, "unshare");
    // Nothing mounted from here on is seen outside.
    check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");

    // A new /dev, made aside (on a tmpfs over /mnt, in this namespace only) and then moved
    // over the real one, with the real nodes programs use bound into it.
    const char* staging = "/mnt";
    mountTmpfs(staging);
    for (const char* node : {"null", "zero", "full", "random", "urandom", "tty", "ptmx"}) {
        fs::path target = fs::path(staging) / node;
        writeFile(target, "");
        check(::mount((fs::path("/dev") / node).c_str(), target.c_str(), nullptr, MS_BIND,
                      nullptr) == 0,
              std::string("binding /dev/") + node);
    }
    for (const char* folder : {"shm", "pts"}) {
        fs::path target = fs::path(staging) / folder;
        fs::create_directory(target);
        check(::mount((fs::path("/dev") / folder).c_str(), target.c_str(), nullptr,
                      MS_BIND | MS_REC, nullptr) == 0,
              std::string("binding /dev/") + folder);
    }
    for (auto [link, to] : {std::pair<const char*, const char*>{"fd", "/proc/self/fd"},
                            {"stdin", "/proc/self/fd/0"},
                            {"stdout", "/proc/self/fd/1"},
                            {"stderr", "/proc/self/fd/2"}}) {
        fs::create_symlink(to, fs::path(staging) / link);
    }
    check(::mount(staging, "/dev", nullptr, MS_MOVE, nullptr) == 0, "moving the new /dev");
    if (withInputFolder) {
        fs::create_directory("/dev/input");
    }
    mountTmpfs("/sys/class/input");
    mountTmpfs("/sys/devices");
}

std::vector<std::uint8_t> record(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event event{};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    event.time.tv_sec = now.tv_sec;
    event.time.tv_usec = now.tv_nsec / 1000;
    event.type = type;
    event.code = code;
    event.value = value;
    std::vector<std::uint8_t> bytes(sizeof event);
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

std::vector<std::uint8_t> frame(std::initializer_list<Event> events) {
    std::vector<std::uint8_t> bytes;
    for (const Event& event : events) {
        auto one = record(event.type, event.code, event.value);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    auto report = record(EV_SYN, SYN_REPORT, 0);
    bytes.insert(bytes.end(), report.begin(), report.end());
    return bytes;
}

FakeDevice::FakeDevice(int number, const DeviceSpec& spec, unsigned mode) {
    const std::string n = std::to_string(number);
    fs::path bus = spec.bus == "virtual" ? fs::path("/sys/devices/virtual/input")
                                         : fs::path("/sys/devices") / spec.bus / "input";
    folder_ = bus / ("input" + n);
    fs::create_directories(folder_ / "capabilities");
    fs::create_directories(folder_ / ("event" + n));
    writeFile(folder_ / "name", "fake device " + n + "\n");
    writeFile(folder_ / "capabilities/ev", spec.ev);
    writeFile(folder_ / "capabilities/key", spec.key);
    writeFile(folder_ / "capabilities/rel", spec.rel);
    writeFile(folder_ / "capabilities/abs", spec.abs);
    writeFile(folder_ / "properties", spec.properties);
    writeFile(folder_ / ("event" + n) / "dev", "13:" + std::to_string(64 + number) + "\n");
    fs::create_directory_symlink("../../input" + n, folder_ / ("event" + n) / "device");
    // The class link is relative, as sysfs makes it.
    link_ = fs::path("/sys/class/input") / ("event" + n);
    fs::create_directory_symlink(fs::relative(folder_ / ("event" + n), "/sys/class/input"), link_);

    node_ = "/dev/input/event" + n;
    check(::mkfifo(node_.c_str(), 0600) == 0, "making " + node_);
    check(::chmod(node_.c_str(), mode) == 0, "the mode of " + node_);
    // Read and write, so that opening never waits for a reader and the FIFO never ends while
    // the test holds it.
    fd_ = ::open(node_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    check(fd_ >= 0, "opening " + node_);
}

FakeDevice::~FakeDevice() {
    closeWriter();
    if (!removed_) {
        remove();
    }
}

bool FakeDevice::write(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && fd_ >= 0) {
        ssize_t wrote = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (wrote <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return sent == bytes.size();
}

bool FakeDevice::drained() const {
    int waiting = 0;
    return fd_ >= 0 && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0;
}

void FakeDevice::closeWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void FakeDevice::remove() {
    removed_ = true;
    std::error_code ignored;
    fs::remove(node_, ignored);
    fs::remove(link_, ignored);
    fs::remove_all(folder_, ignored);
}

DeviceSpec keyboardSpec() {
    DeviceSpec spec;
    spec.ev = bitmapText({EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP});
    spec.key = "402000000 3803078f800d001 feffffdfffefffff fffffffffffffffe\n";
    return spec;
}

DeviceSpec mouseSpec() {
    DeviceSpec spec;
    spec.ev = bitmapText({EV_SYN, EV_KEY, EV_REL, EV_MSC});
    spec.key = bitmapText({BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA});
    spec.rel =
        bitmapText({REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES});
    spec.bus = "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:046D:C077.0001";
    return spec;
}

DeviceSpec touchpadSpec() {
    DeviceSpec spec;
    spec.ev = bitmapText({EV_SYN, EV_KEY, EV_ABS});
    spec.key = bitmapText({BTN_LEFT, BTN_TOOL_FINGER, BTN_TOOL_QUINTTAP, BTN_TOUCH,
                           BTN_TOOL_DOUBLETAP, BTN_TOOL_TRIPLETAP, BTN_TOOL_QUADTAP});
    spec.abs = bitmapText({ABS_X, ABS_Y, ABS_PRESSURE, ABS_MT_SLOT, ABS_MT_POSITION_X,
                           ABS_MT_POSITION_Y, ABS_MT_TRACKING_ID});
    spec.properties = bitmapText({INPUT_PROP_POINTER, INPUT_PROP_BUTTONPAD});
    spec.bus = "platform/i8042/serio1";
    return spec;
}

DeviceSpec accelerometerSpec() {
    DeviceSpec spec;
    spec.ev = bitmapText({EV_SYN, EV_ABS});
    spec.abs = bitmapText({ABS_X, ABS_Y, ABS_Z});
    spec.properties = bitmapText({INPUT_PROP_ACCELEROMETER});
    spec.bus = "platform/lis3lv02d";
    return spec;
}

DeviceSpec joystickSpec() {
    DeviceSpec spec;
    spec.ev = bitmapText({EV_SYN, EV_KEY, EV_ABS, EV_FF});
    spec.key = bitmapText({BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_START, BTN_MODE});
    spec.abs = bitmapText({ABS_X, ABS_Y, ABS_RX, ABS_RY, ABS_HAT0X, ABS_HAT0Y});
    spec.bus = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/0003:045E:028E.0002";
    return spec;
}

DeviceSpec virtualKeyboardSpec() {
    DeviceSpec spec = keyboardSpec();
    spec.bus = "virtual";
    return spec;
}

DeviceSpec virtualMouseSpec() {
    DeviceSpec spec = mouseSpec();
    spec.bus = "virtual";
    return spec;
}

} // namespace handpulse::testing
