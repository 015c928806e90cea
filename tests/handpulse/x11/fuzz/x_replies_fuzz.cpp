// Arbitrary bytes as the server's answers: the connection set-up, a device list, a property, and
// a stream of packets.
// Nothing is read beyond the bytes given (the sanitizers watch every read), and an answer cut
// short says nothing that the whole answer does not: its devices are the first devices of the
// whole list, its root window is the whole set-up's or none, its property is set only if the
// whole one is.

#include "replies_x11.hpp"

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

namespace {

using namespace handpulse::x11;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameDevice(const DeviceInfo& a, const DeviceInfo& b) {
    return a.id == b.id && a.master == b.master && a.scrollAxes == b.scrollAxes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    int screen = data.ConsumeIntegralInRange(-1, 3);
    std::size_t cut = data.ConsumeIntegral<std::uint16_t>();
    // The answer is a copy of exactly its own size, so that a read past it is caught.
    std::vector<std::uint8_t> answer = data.ConsumeRemainingBytes<std::uint8_t>();
    Bytes whole(answer);
    Bytes part = whole.first(std::min(cut, answer.size()));

    auto root = rootWindow(whole, screen);
    auto partRoot = rootWindow(part, screen);
    require(!partRoot || partRoot == root);

    auto devices = deviceList(whole);
    auto partDevices = deviceList(part);
    require(partDevices.size() <= devices.size());
    for (std::size_t i = 0; i < partDevices.size(); ++i) {
        require(sameDevice(partDevices[i], devices[i]));
    }

    require(!firstItemSet(part) || firstItemSet(whole));

    // Whole packets: a prefix of the bytes, and the same prefix of any longer stream that
    // begins with them, as long as that prefix ends within the shorter one.
    constexpr std::size_t limit = 4096;
    auto packets = wholePackets(whole, limit);
    auto partPackets = wholePackets(part, limit);
    require(!packets || *packets <= whole.size());
    require(!partPackets || *partPackets <= part.size());
    if (packets && partPackets) {
        require(*partPackets <= *packets);
        require(wholePackets(whole.first(*partPackets), limit) == partPackets);
    }
    return 0;
}
