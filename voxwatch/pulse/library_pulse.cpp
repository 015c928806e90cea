#include "library_pulse.hpp"

#include "display_pulse.hpp"
#include "settings_pulse.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace voxwatch::pulse {
namespace {

using Clock = std::chrono::steady_clock;

// The library's functions used here, looked up once it is loaded. It is loaded only when a
// server is left to it: linking it would cost every start the loading of some thirty
// libraries.
struct Library {
    decltype(&pa_mainloop_new) mainloopNew;
    decltype(&pa_mainloop_free) mainloopFree;
    decltype(&pa_mainloop_get_api) mainloopApi;
    decltype(&pa_mainloop_prepare) mainloopPrepare;
    decltype(&pa_mainloop_poll) mainloopPoll;
    decltype(&pa_mainloop_dispatch) mainloopDispatch;
    decltype(&pa_context_new) contextNew;
    decltype(&pa_context_set_state_callback) contextSetStateCallback;
    decltype(&pa_context_connect) contextConnect;
    decltype(&pa_context_get_state) contextState;
    decltype(&pa_context_disconnect) contextDisconnect;
    decltype(&pa_context_unref) contextUnref;
    decltype(&pa_context_get_source_output_info_list) sourceOutputs;
    decltype(&pa_context_get_source_info_list) sources;
    decltype(&pa_operation_cancel) operationCancel;
    decltype(&pa_operation_unref) operationUnref;
};

template <typename Function>
bool find(void* handle, const char* name, Function& out) {
    out = reinterpret_cast<Function>(::dlsym(handle, name));
    return out != nullptr;
}

std::unique_ptr<Library> load() {
    void* handle = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    auto lib = std::make_unique<Library>();
    const bool all = find(handle, "pa_mainloop_new", lib->mainloopNew) &&
                     find(handle, "pa_mainloop_free", lib->mainloopFree) &&
                     find(handle, "pa_mainloop_get_api", lib->mainloopApi) &&
                     find(handle, "pa_mainloop_prepare", lib->mainloopPrepare) &&
                     find(handle, "pa_mainloop_poll", lib->mainloopPoll) &&
                     find(handle, "pa_mainloop_dispatch", lib->mainloopDispatch) &&
                     find(handle, "pa_context_new", lib->contextNew) &&
                     find(handle, "pa_context_set_state_callback", lib->contextSetStateCallback) &&
                     find(handle, "pa_context_connect", lib->contextConnect) &&
                     find(handle, "pa_context_get_state", lib->contextState) &&
                     find(handle, "pa_context_disconnect", lib->contextDisconnect) &&
                     find(handle, "pa_context_unref", lib->contextUnref) &&
                     find(handle, "pa_context_get_source_output_info_list", lib->sourceOutputs) &&
                     find(handle, "pa_context_get_source_info_list", lib->sources) &&
                     find(handle, "pa_operation_cancel", lib->operationCancel) &&
                     find(handle, "pa_operation_unref", lib->operationUnref);
    // The library stays loaded to the end of the process: its threads and atexit handlers
    // may still refer to it.
    return all ? std::move(lib) : nullptr;
}

const Library* library() {
    static const std::unique_ptr<Library> loaded = load();
    return loaded.get();
}

// A file of this process's own, in memory, holding `bytes`, and a path by which the library
// can open it; none when it cannot be made or opened that way (without /proc). It stays open
// to the end of the process.
std::optional<std::string> memoryFile(const char* name, std::span<const std::uint8_t> bytes) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        written += static_cast<std::size_t>(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::close(opened);
    return path;
}

// Hands the library, through the variables it reads, a configuration, cookies and a runtime
// folder of this program's choosing (see LibrarySettings), and leaves DISPLAY out for it where
// the X server it would wait on does not answer, within a third of the time left. False when
// that cannot be done: the library would then open the user's files itself.
bool handOver(const LibrarySettings& settings, Clock::time_point deadline) {
    const auto fileCookie = memoryFile("cookie", settings.fileCookie);
    if (!fileCookie) {
        return false;
    }
    // The cookie files' cookie as client.conf's cookie-file: the display's comes before it.
    const std::string clientConf = settings.clientConf + "cookie-file = " + *fileCookie + "\n";
    const auto conf = memoryFile(
        "client.conf",
        std::span(reinterpret_cast<const std::uint8_t*>(clientConf.data()), clientConf.size()));
    const auto variableCookie = settings.variableCookie
                                    ? memoryFile("cookie", *settings.variableCookie)
                                    : std::optional<std::string>();
    if (!conf || (settings.variableCookie && !variableCookie)) {
        return false;
    }
    ::setenv("PULSE_CLIENTCONFIG", conf->c_str(), 1);
    if (variableCookie) {
        ::setenv("PULSE_COOKIE", variableCookie->c_str(), 1);
    } else {
        ::unsetenv("PULSE_COOKIE");
    }
    ::setenv("PULSE_RUNTIME_PATH", settings.runtimePath.c_str(), 1);
    if (settings.remoteDisplay) {
        const char* display = std::getenv("DISPLAY");
        const Clock::time_point now = Clock::now();
        if (!settings.displayAuthoritySafe || display == nullptr ||
            !displayAnswers(display, now + (deadline - now) / 3)) {
            ::unsetenv("DISPLAY");
        }
    }
    return true;
}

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
    void operator()(pa_mainloop* loop) const { library()->mainloopFree(loop); }
};
struct ContextDeleter {
    void operator()(pa_context* context) const {
        library()->contextSetStateCallback(context, nullptr, nullptr);
        library()->contextDisconnect(context);
        library()->contextUnref(context);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* operation) const {
        library()->operationCancel(operation);
        library()->operationUnref(operation);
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
    const Library& lib = *library();
    return lib.mainloopPrepare(loop, static_cast<int>(left.count())) >= 0 &&
           lib.mainloopPoll(loop) >= 0 && lib.mainloopDispatch(loop) >= 0;
}

bool good(pa_context* context) {
    return PA_CONTEXT_IS_GOOD(library()->contextState(context));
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
    if (handshakeBegun(library()->contextState(context))) {
        static_cast<PulseAnswer*>(data)->reached = true;
    }
}

// A source that says it is the monitor of an output records what the output plays, not a
// microphone. (A sink's own monitor_source does not tell: PipeWire gives a duplex node's
// output its input as monitor.)
void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* replies = static_cast<Replies*>(data);
    if (eol != 0) {
        replies->listEnded(eol);
        return;
    }
    if (info->monitor_of_sink != PA_INVALID_INDEX) {
        replies->answer.monitors.push_back(info->index);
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
        if (library()->contextState(context) == PA_CONTEXT_READY) {
            return true;
        }
        if (!good(context) || !step(loop, deadline)) {
            return false;
        }
    }
}

// Runs the loop until every reply has come; false when the connection fails or time runs out
// first.
bool awaitReplies(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
                  const Replies& replies) {
    while (replies.pending > 0) {
        if (!good(context) || !step(loop, deadline)) {
            return false;
        }
    }
    return true;
}

// The recording streams, and the sources for which of them are monitors, asked for together:
// the server answers in the order of the requests, so the streams come first, and when one of
// them is live the sources follow without a second round trip. When none is live the sources
// are not waited for.
//
// The two lists are a moment apart: a stream that records from a monitor that goes away in
// between would count as recording a real source, for that one reading.
bool listStreamsAndSources(pa_mainloop* loop, pa_context* context, Clock::time_point deadline,
                           PulseAnswer& answer) {
    Replies streams{answer, 1};
    Replies sources{answer, 1};
    const Library& lib = *library();
    const Operation streamsAsked(lib.sourceOutputs(context, onSourceOutput, &streams));
    const Operation sourcesAsked(lib.sources(context, onSource, &sources));
    if (!streamsAsked || !sourcesAsked || !awaitReplies(loop, context, deadline, streams) ||
        streams.failed) {
        return false;
    }
    return !anyLive(answer.streams) ||
           (awaitReplies(loop, context, deadline, sources) && !sources.failed);
}

} // namespace

PulseAnswer askThroughLibrary(const std::optional<std::string>& servers,
                              Clock::time_point deadline) {
    PulseAnswer answer;
    // Before the library is loaded: it reads the variables as it starts.
    if (!handOver(librarySettings(), deadline)) {
        return answer;
    }
    const QuietStandardError quiet;
    const Library* lib = library();
    if (lib == nullptr) {
        return answer;
    }
    Loop loop(lib->mainloopNew());
    if (!loop) {
        return answer;
    }
    Context context(lib->contextNew(lib->mainloopApi(loop.get()), "voxwatch"));
    if (!context) {
        return answer;
    }
    lib->contextSetStateCallback(context.get(), onContextState, &answer);
    // Without NOAUTOSPAWN the library would start a server when it finds none.
    if (lib->contextConnect(context.get(), servers ? servers->c_str() : nullptr,
                            PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return answer;
    }
    answer.answered = connectContext(loop.get(), context.get(), deadline) &&
                      listStreamsAndSources(loop.get(), context.get(), deadline, answer);
    return answer;
}

} // namespace voxwatch::pulse
