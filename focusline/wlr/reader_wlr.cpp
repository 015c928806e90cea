// The module's reader: binds the compositor's foreign-toplevel manager and hands each
// toplevel's events on to the program's sink. This and the connection are all that is built
// against libwayland-client.

#include "display_wlr.hpp"
#include "module_wlr.hpp"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace focusline::wlr {
namespace {

// The newest version of the protocol this code knows.
constexpr std::uint32_t managerVersion = 3;

using HandleProxy = zwlr_foreign_toplevel_handle_v1;

struct Session;

// Which handle of which session a proxy is: the user data of each handle proxy.
struct Binding {
    Session* session;
    std::size_t handle;
};

// What the listeners need. Bindings sit in a deque so that the addresses handed to libwayland
// stay valid as more come.
struct Session {
    const focusline_wlr_sink* sink = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::vector<HandleProxy*> proxies;
    std::deque<Binding> bindings;
};

Binding& bindingOf(void* data) {
    return *static_cast<Binding*>(data);
}

const focusline_wlr_sink& sinkOf(const Binding& binding) {
    return *binding.session->sink;
}

void onTitle(void* data, HandleProxy*, const char* title) {
    auto& binding = bindingOf(data);
    sinkOf(binding).title(sinkOf(binding).context, binding.handle, title);
}

void onAppId(void* data, HandleProxy*, const char* appId) {
    auto& binding = bindingOf(data);
    sinkOf(binding).app_id(sinkOf(binding).context, binding.handle, appId);
}

void onOutputEnter(void*, HandleProxy*, wl_output*) {}
void onOutputLeave(void*, HandleProxy*, wl_output*) {}

void onState(void* data, HandleProxy*, wl_array* state) {
    auto& binding = bindingOf(data);
    sinkOf(binding).state(sinkOf(binding).context, binding.handle, state->data, state->size);
}

void onDone(void* data, HandleProxy*) {
    auto& binding = bindingOf(data);
    sinkOf(binding).done(sinkOf(binding).context, binding.handle);
}

void onClosed(void* data, HandleProxy*) {
    auto& binding = bindingOf(data);
    sinkOf(binding).closed(sinkOf(binding).context, binding.handle);
}

void onParent(void*, HandleProxy*, HandleProxy*) {}

const zwlr_foreign_toplevel_handle_v1_listener handleListener{
    onTitle, onAppId, onOutputEnter, onOutputLeave, onState, onDone, onClosed, onParent};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, HandleProxy* proxy) {
    auto* session = static_cast<Session*>(data);
    const std::size_t handle = session->sink->created(session->sink->context);
    session->proxies.push_back(proxy);
    session->bindings.push_back({session, handle});
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &handleListener, &session->bindings.back());
}

void onFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}

const zwlr_foreign_toplevel_manager_v1_listener managerListener{onToplevel, onFinished};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* session = static_cast<Session*>(data);
    if (session->manager != nullptr ||
        std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) {
        return;
    }
    session->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(version, managerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(session->manager, &managerListener, session);
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// Every proxy made is destroyed before the connection goes.
void release(Session& session, wl_registry* registry) {
    for (auto* proxy : session.proxies) {
        zwlr_foreign_toplevel_handle_v1_destroy(proxy);
    }
    if (session.manager != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(session.manager);
    }
    wl_registry_destroy(registry);
}

// The first roundtrip brings the globals, the second the toplevels with their initial
// details; a compositor that sends those in pieces gets more roundtrips until the deadline.
// The reading ends as soon as the sink is full, after any read of the socket (at most its
// buffer's worth of events), so that a compositor that lists toplevels without end costs no
// more than the sink keeps.
int readToplevels(const focusline_wlr_sink* sink, unsigned answerMs) {
    Display display(std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMs));
    if (!display.usable()) {
        return 0;
    }
    Session session;
    session.sink = sink;
    auto* registry = wl_display_get_registry(display.get());
    wl_registry_add_listener(registry, &registryListener, &session);
    const auto full = [sink] {
        return sink->full(sink->context) != 0;
    };
    if (!display.roundtrip(full) || session.manager == nullptr) {
        release(session, registry);
        return 0;
    }
    bool answering = display.roundtrip(full);
    while (answering && !full() && sink->settled(sink->context) == 0) {
        answering = display.roundtrip(full);
    }
    release(session, registry);
    return 1;
}

} // namespace
} // namespace focusline::wlr

// The one symbol the module exports.
extern "C" __attribute__((visibility("default"))) int
focusline_wlr_read_2(const focusline_wlr_sink* sink, unsigned answer_ms) {
    // Nothing may unwind into the program, which has a runtime of its own: out of memory,
    // what was handed on so far stands.
    try {
        return focusline::wlr::readToplevels(sink, answer_ms);
    } catch (...) {
        return 1;
    }
}
