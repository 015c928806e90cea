// The platform's answers on Linux. Linux has no audio object model, so the backend makes one
// from what the sound stack tells (see object_table.hpp) and answers the reads from it:
// - when a PulseAudio-protocol server is there, its clients with recording streams are the
//   process objects, and the version answer is the first with process objects;
// - otherwise the ALSA PCMs under /proc/asound are the devices, and the version answer is
//   one before that.

#include "audio_linux.hpp"

#include "audio_platform.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <string>
#include <string_view>
#include <system_error>

namespace voxwatch::linux_audio {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- ALSA procfs ----

// The number after `prefix` in a name such as "card0", "pcm3c" or "sub1", and what follows it.
std::optional<std::pair<unsigned, std::string_view>> numbered(std::string_view name,
                                                              std::string_view prefix) {
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    unsigned value = 0;
    auto [stop, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc{} || stop == name.data()) {
        return std::nullopt;
    }
    return std::pair{value, name.substr(static_cast<std::size_t>(stop - name.data()))};
}

// The folders in `folder` named prefix, a number and then exactly `suffix`, by number.
std::vector<std::pair<unsigned, fs::path>>
numberedFolders(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    std::vector<std::pair<unsigned, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        auto number = numbered(name, prefix);
        if (number && number->second == suffix && it->is_directory(error)) {
            found.emplace_back(number->first, it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PcmDevice pcmDevice(const fs::path& folder, bool capture) {
    PcmDevice pcm;
    pcm.capture = capture;
    for (const auto& [number, sub] : numberedFolders(folder, "sub", "")) {
        pcm.substreamStatus.push_back(readText(sub / "status"));
    }
    return pcm;
}

// The PCMs of one card, by device number, capture before playback.
void addCardDevices(const fs::path& card, std::vector<PcmDevice>& pcms) {
    auto capture = numberedFolders(card, "pcm", "c");
    auto playback = numberedFolders(card, "pcm", "p");
    std::vector<std::pair<std::pair<unsigned, bool>, fs::path>> all;
    for (auto& [number, path] : capture) {
        all.push_back({{number, false}, path});
    }
    for (auto& [number, path] : playback) {
        all.push_back({{number, true}, path});
    }
    std::sort(all.begin(), all.end());
    for (const auto& [key, path] : all) {
        pcms.push_back(pcmDevice(path, !key.second));
    }
}

// ---- PulseAudio protocol ----

struct LoopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* operation) const {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
};
using Loop = std::unique_ptr<pa_mainloop, LoopDeleter>;
using Context = std::unique_ptr<pa_context, ContextDeleter>;
using Operation = std::unique_ptr<pa_operation, OperationDeleter>;

// One pass of the main loop, waiting no later than `deadline`. False once the deadline has
// passed or the loop fails.
bool step(pa_mainloop* loop, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        return false;
    }
    return pa_mainloop_prepare(loop, static_cast<int>(left.count())) >= 0 &&
           pa_mainloop_poll(loop) >= 0 && pa_mainloop_dispatch(loop) >= 0;
}

// A server has accepted us once the handshake has begun.
bool handshakeBegun(pa_context_state_t state) {
    return state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME ||
           state == PA_CONTEXT_READY;
}

struct Listing {
    PulseAnswer& answer;
    int pending = 2;
    bool failed = false;

    void finish(int eol) {
        if (eol < 0) {
            failed = true;
        } else {
            --pending;
        }
    }
};

void onContextState(pa_context* context, void* data) {
    if (handshakeBegun(pa_context_get_state(context))) {
        static_cast<PulseAnswer*>(data)->reached = true;
    }
}

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (eol != 0) {
        listing->finish(eol);
        return;
    }
    RecordingStream stream;
    if (info->client != PA_INVALID_INDEX) {
        stream.client = info->client;
    }
    stream.source = info->source;
    stream.corked = info->corked != 0;
    listing->answer.streams.push_back(stream);
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (eol != 0) {
        listing->finish(eol);
        return;
    }
    listing->answer.sources.push_back({info->index, info->monitor_of_sink != PA_INVALID_INDEX});
}

// Runs the loop until the context is ready; false when it fails or time runs out first.
bool connectContext(pa_mainloop* loop, pa_context* context, Clock::time_point deadline) {
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state) || !step(loop, deadline)) {
            return false;
        }
    }
}

// Both lists are asked for at once, so they cost one round trip.
bool listStreamsAndSources(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
                           PulseAnswer& answer) {
    Listing listing{answer};
    Operation outputs(pa_context_get_source_output_info_list(context, onSourceOutput, &listing));
    Operation sources(pa_context_get_source_info_list(context, onSource, &listing));
    if (!outputs || !sources) {
        return false;
    }
    while (listing.pending > 0 && !listing.failed) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || !step(loop, deadline)) {
            return false;
        }
    }
    return !listing.failed;
}

// ---- The objects the reads are answered from ----

struct Snapshot {
    bool processObjects = false;
    ObjectTable table;
};

Snapshot takeSnapshot() {
    // Connecting and asking together stay within about a second, so a server that
    // accepts and never answers delays the answer by no more than that.
    PulseAnswer pulse = askPulse(std::chrono::milliseconds(1000));
    if (pulse.reached) {
        // A server that was there but did not answer in time leaves the table empty: every
        // read fails, which the decision takes as nothing capturing.
        return {true,
                pulse.answered ? processObjectTable(pulse.streams, pulse.sources) : ObjectTable{}};
    }
    return {false, deviceObjectTable(alsaDevices("/proc/asound"))};
}

// Gathered once, on the first question, since every answer comes from the same moment.
const Snapshot& snapshot() {
    static const Snapshot taken = takeSnapshot();
    return taken;
}

} // namespace

std::vector<PcmDevice> alsaDevices(const fs::path& asound) {
    std::vector<PcmDevice> pcms;
    for (const auto& [number, card] : numberedFolders(asound, "card", "")) {
        addCardDevices(card, pcms);
    }
    return pcms;
}

PulseAnswer askPulse(std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    PulseAnswer answer;
    Loop loop(pa_mainloop_new());
    if (!loop) {
        return answer;
    }
    Context context(pa_context_new(pa_mainloop_get_api(loop.get()), "voxwatch"));
    if (!context) {
        return answer;
    }
    pa_context_set_state_callback(context.get(), onContextState, &answer);
    // Without NOAUTOSPAWN the library would start a server when it finds none.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return answer;
    }
    answer.answered = connectContext(loop.get(), context.get(), deadline) &&
                      listStreamsAndSources(loop.get(), context.get(), deadline, answer);
    return answer;
}

} // namespace voxwatch::linux_audio

namespace voxwatch::platform {

Version runningVersion() {
    return linux_audio::snapshot().processObjects ? processObjectsSince : Version{};
}

Status propertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size) {
    return linux_audio::snapshot().table.dataSize(object, address, size);
}

Status propertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t& size,
                    void* out) {
    return linux_audio::snapshot().table.data(object, address, size, out);
}

} // namespace voxwatch::platform
