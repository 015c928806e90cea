#include "frames_pulse.hpp"

namespace voxwatch::pulse {
namespace {

void put32(Bytes& out, std::uint32_t value) {
    // Most significant byte first: 258 goes out as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t word(const Bytes& bytes, std::size_t start, std::size_t index) {
    const std::size_t at = start + index * 4;
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

} // namespace

Bytes commandFrame(const Bytes& payload) {
    Bytes frame;
    frame.reserve(headerSize + payload.size());
    put32(frame, static_cast<std::uint32_t>(payload.size()));
    put32(frame, commandChannel);
    put32(frame, 0); // offset, high word
    put32(frame, 0); // offset, low word
    put32(frame, 0); // flags
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

void FrameSplitter::add(ByteView data) {
    if (oversized_) {
        return;
    }
    // What has been cut already goes before more is kept, so the bytes kept stay one frame
    // and one piece long.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken_));
    taken_ = 0;
    pending_.insert(pending_.end(), data.begin(), data.end());
}

std::optional<Frame> FrameSplitter::next() {
    if (oversized_ || pending_.size() - taken_ < headerSize) {
        return std::nullopt;
    }
    const std::uint32_t length = word(pending_, taken_, 0);
    if (length > maxPayload) {
        oversized_ = true;
        pending_.clear();
        taken_ = 0;
        return std::nullopt;
    }
    if (pending_.size() - taken_ - headerSize < length) {
        // Room for the whole frame at once, in address space only: pages are used as the
        // bytes come.
        pending_.reserve(taken_ + headerSize + length);
        return std::nullopt;
    }
    Frame frame;
    frame.command = word(pending_, taken_, 1) == commandChannel && word(pending_, taken_, 2) == 0 &&
                    word(pending_, taken_, 3) == 0 && word(pending_, taken_, 4) == 0;
    const auto payloadStart = pending_.begin() + static_cast<std::ptrdiff_t>(taken_ + headerSize);
    if (taken_ == 0 && pending_.size() == headerSize + length) {
        // A frame that is all there is (a long list, mostly) is handed on, not copied.
        pending_.erase(pending_.begin(), payloadStart);
        frame.payload = std::move(pending_);
        pending_ = Bytes{};
        return frame;
    }
    frame.payload.assign(payloadStart, payloadStart + static_cast<std::ptrdiff_t>(length));
    taken_ += headerSize + length;
    return frame;
}

} // namespace voxwatch::pulse
