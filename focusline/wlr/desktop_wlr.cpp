// The frontmost application is the activated toplevel's, named by its app_id; no process is
// known, so there is no path. The window list is the activated toplevel, then the others not
// minimized, each owned by a stand-in process shared by the toplevels of one app_id: the first
// of them with a title gives it.

#include "desktop_wlr.hpp"

#include "display_wlr.hpp"
#include "toplevels_wlr.hpp"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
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
    ToplevelList::Handle handle;
};

// What the listeners write to. Bindings sit in a deque so that the addresses handed to
// libwayland stay valid as more come.
struct Session {
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    ToplevelList list;
    std::vector<HandleProxy*> proxies;
    std::deque<Binding> bindings;
};

Binding& bindingOf(void* data) {
    return *static_cast<Binding*>(data);
}

void onTitle(void* data, HandleProxy*, const char* title) {
    auto& binding = bindingOf(data);
    binding.session->list.title(binding.handle, title);
}

void onAppId(void* data, HandleProxy*, const char* appId) {
    auto& binding = bindingOf(data);
    binding.session->list.appId(binding.handle, appId);
}

void onOutputEnter(void*, HandleProxy*, wl_output*) {}
void onOutputLeave(void*, HandleProxy*, wl_output*) {}

void onState(void* data, HandleProxy*, wl_array* state) {
    auto& binding = bindingOf(data);
    binding.session->list.state(
        binding.handle, std::string_view(static_cast<const char*>(state->data), state->size));
}

void onDone(void* data, HandleProxy*) {
    auto& binding = bindingOf(data);
    binding.session->list.done(binding.handle);
}

void onClosed(void* data, HandleProxy*) {
    auto& binding = bindingOf(data);
    binding.session->list.closed(binding.handle);
}

void onParent(void*, HandleProxy*, HandleProxy*) {}

const zwlr_foreign_toplevel_handle_v1_listener handleListener{
    onTitle, onAppId, onOutputEnter, onOutputLeave, onState, onDone, onClosed, onParent};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, HandleProxy* proxy) {
    auto* session = static_cast<Session*>(data);
    auto handle = session->list.created();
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

class WlrApplication final : public Application {
public:
    WlrApplication(std::optional<std::string> appId, std::int32_t standIn)
        : appId_(std::move(appId)), standIn_(standIn) {}

    std::optional<std::string> localizedName() override { return appId_; }
    std::optional<FileUrl> bundleURL() override { return std::nullopt; }
    std::optional<FileUrl> executableURL() override { return std::nullopt; }
    std::int32_t processIdentifier() override { return standIn_; }

private:
    std::optional<std::string> appId_;
    std::int32_t standIn_;
};

class WlrDesktop final : public Desktop {
public:
    explicit WlrDesktop(std::vector<Toplevel> toplevels)
        : toplevels_(std::move(toplevels)), front_(activatedToplevel(toplevels_)) {}

    std::unique_ptr<Application> frontmostApplication() override {
        if (!front_) {
            return nullptr;
        }
        return std::make_unique<WlrApplication>(toplevels_[*front_].appId,
                                                standInProcesses(toplevels_)[*front_]);
    }

    WindowList copyWindowInfo() override {
        if (!front_) {
            return std::nullopt;
        }
        return windowListOf(toplevels_, *front_);
    }

private:
    std::vector<Toplevel> toplevels_;
    std::optional<std::size_t> front_;
};

} // namespace

// The first roundtrip brings the globals, the second the toplevels with their initial
// details; a compositor that sends those in pieces gets more roundtrips until the deadline.
std::unique_ptr<Desktop> openWlrDesktop() {
    Display display(std::chrono::steady_clock::now() + answerTime);
    if (!display.usable()) {
        return nullptr;
    }
    Session session;
    auto* registry = wl_display_get_registry(display.get());
    wl_registry_add_listener(registry, &registryListener, &session);
    if (!display.roundtrip() || session.manager == nullptr) {
        release(session, registry);
        return nullptr;
    }
    bool answering = display.roundtrip();
    while (answering && !session.list.settled()) {
        answering = display.roundtrip();
    }
    auto toplevels = session.list.toplevels();
    release(session, registry);
    return std::make_unique<WlrDesktop>(std::move(toplevels));
}

} // namespace focusline::wlr
