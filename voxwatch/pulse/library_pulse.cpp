#include "library_pulse.hpp"

#include <fcntl.h>
#include <memory>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <unistd.h>

namespace voxwatch::pulse {
namespace {

using Clock = std::chrono::steady_clock;

// The client library reports some troubles itself, on standard error: a line of the user's
// client.conf that it does not know, for one. voxwatch writes nothing there, so while the
// library works its standard error is /dev/null; afterwards it is what it was (closed too).
class QuietStandardError {
public:
    QuietStandardError() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0 && null != STDERR_FILENO) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        } else {
            ::close(STDERR_FILENO);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_; // a copy of standard error as it was; -1 when it was closed
};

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

// The replies still awaited for one request, and whether one of them was an error.
struct Replies {
    PulseAnswer& answer;
    int pending = 0;
    bool failed = false;

    // The end of one list: `eol` is 1 after its last entry, negative for an error reply.
    void listEnded(int eol) {
        failed = failed || eol < 0;
        --pending;
    }
};

void onContextState(pa_context* context, void* data) {
    if (handshakeBegun(pa_context_get_state(context))) {
        static_cast<PulseAnswer*>(data)->reached = true;
    }
}

// A server's output plays into its monitor source: what records from that source records
// what is played, not a microphone.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* replies = static_cast<Replies*>(data);
    if (eol != 0) {
        replies->listEnded(eol);
        return;
    }
    if (info->monitor_source != PA_INVALID_INDEX) {
        replies->answer.monitors.push_back(info->monitor_source);
    }
}

void onSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* data) {
    auto* replies = static_cast<Replies*>(data);
    if (eol != 0) {
        replies->listEnded(eol);
        return;
    }
    RecordingStream stream;
    if (info->client != PA_INVALID_INDEX) {
        stream.client = info->client;
    }
    if (info->source != PA_INVALID_INDEX) {
        stream.source = info->source;
    }
    stream.corked = info->corked != 0;
    replies->answer.streams.push_back(stream);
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

// Runs the loop until every reply has come; false when the connection fails or time runs out
// first.
bool awaitReplies(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
                  const Replies& replies) {
    while (replies.pending > 0) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) || !step(loop, deadline)) {
            return false;
        }
    }
    return true;
}

// The recording streams, and the outputs for their monitor sources, asked for together: the
// server answers in the order of the requests, so the streams come first, and when one of them
// is live the outputs follow without a second round trip. When none is live the outputs are
// not waited for. Listing the outputs costs the server a latency query to each running
// output's thread, less than describing the sources would (they are the outputs' monitors and
// the inputs).
//
// The two lists are a moment apart: a stream that records from the monitor of an output that
// goes away in between would count as recording a real source, for that one reading.
bool listStreamsAndOutputs(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
                           PulseAnswer& answer) {
    Replies streams{answer, 1};
    Replies sinks{answer, 1};
    const Operation streamsAsked(
        pa_context_get_source_output_info_list(context, onSourceOutput, &streams));
    const Operation sinksAsked(pa_context_get_sink_info_list(context, onSink, &sinks));
    if (!streamsAsked || !sinksAsked || !awaitReplies(loop, context, deadline, streams) ||
        streams.failed) {
        return false;
    }
    return !anyLive(answer.streams) ||
           (awaitReplies(loop, context, deadline, sinks) && !sinks.failed);
}

} // namespace

PulseAnswer askPulse(std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    const QuietStandardError quiet;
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
                      listStreamsAndOutputs(loop.get(), context.get(), deadline, answer);
    return answer;
}

} // namespace voxwatch::pulse
