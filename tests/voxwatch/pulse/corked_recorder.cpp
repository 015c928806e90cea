// A recording client for the end-to-end tests: opens one stream on the source named by its
// argument that starts corked, prints "corked" once the server has it, and on SIGUSR1
// uncorks it and prints "uncorked". Runs until it is stopped.

#include <csignal>
#include <cstdio>
#include <pulse/context.h>
#include <pulse/mainloop-signal.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

namespace {

pa_stream* stream = nullptr;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void onUncorked(pa_stream*, int success, void*) {
    say(success ? "uncorked\n" : "cork failed\n");
}

void onUncorkSignal(pa_mainloop_api*, pa_signal_event*, int, void*) {
    pa_operation* op = pa_stream_cork(stream, 0, onUncorked, nullptr);
    if (op != nullptr) {
        pa_operation_unref(op);
    }
}

// Recorded data is dropped; the stream only has to be there.
void onRead(pa_stream* s, size_t, void*) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        pa_stream_drop(s);
    }
}

void onStreamState(pa_stream* s, void*) {
    if (pa_stream_get_state(s) == PA_STREAM_READY) {
        say("corked\n");
    }
}

void onContextState(pa_context* context, void* source) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        return;
    }
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, 44100, 2};
    stream = pa_stream_new(context, "corked recording", &sampleFormat, nullptr);
    pa_stream_set_state_callback(stream, onStreamState, nullptr);
    pa_stream_set_read_callback(stream, onRead, nullptr);
    pa_stream_connect_record(stream, static_cast<const char*>(source), nullptr,
                             PA_STREAM_START_CORKED);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: corked_recorder SOURCE\n", stderr);
        return 2;
    }
    pa_mainloop* loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    pa_signal_init(api);
    pa_signal_new(SIGUSR1, onUncorkSignal, nullptr);
    pa_context* context = pa_context_new(api, "corked recorder");
    pa_context_set_state_callback(context, onContextState, argv[1]);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::fputs("cannot connect\n", stderr);
        return 1;
    }
    int status = 0;
    pa_mainloop_run(loop, &status);
    return status;
}
