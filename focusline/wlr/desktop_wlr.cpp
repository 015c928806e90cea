// The frontmost application is the activated toplevel's, named by its app_id; no process is
// known, so there is no path. The window list is the activated toplevel, then the others not
// minimized, each owned by a stand-in process shared by the toplevels of one app_id: the first
// of them with a title gives it. The toplevels come from the Wayland module.

#include "desktop_wlr.hpp"

#include "module_loader_wlr.hpp"
#include "toplevels_wlr.hpp"

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace focusline::wlr {
namespace {

// The sink's side: the module's events go into a toplevel list. No exception may unwind
// into the module, which has a runtime of its own: a list that could not take an event is
// given up, and the desktop has no frontmost application.
struct Listing {
    ToplevelList list;
    bool intact = true;
};

template <typename Step>
void guarded(void* context, Step step) {
    auto& listing = *static_cast<Listing*>(context);
    if (!listing.intact) {
        return;
    }
    try {
        step(listing.list);
    } catch (...) {
        listing.intact = false;
    }
}

std::size_t onCreated(void* context) {
    std::size_t handle = 0;
    guarded(context, [&](ToplevelList& list) { handle = list.created(); });
    return handle;
}

void onTitle(void* context, std::size_t handle, const char* text) {
    guarded(context, [&](ToplevelList& list) { list.title(handle, text); });
}

void onAppId(void* context, std::size_t handle, const char* text) {
    guarded(context, [&](ToplevelList& list) { list.appId(handle, text); });
}

void onState(void* context, std::size_t handle, const void* bytes, std::size_t size) {
    guarded(context, [&](ToplevelList& list) {
        list.state(handle, std::string_view(static_cast<const char*>(bytes), size));
    });
}

void onDone(void* context, std::size_t handle) {
    guarded(context, [&](ToplevelList& list) { list.done(handle); });
}

void onClosed(void* context, std::size_t handle) {
    guarded(context, [&](ToplevelList& list) { list.closed(handle); });
}

int onSettled(void* context) {
    const auto& listing = *static_cast<const Listing*>(context);
    return !listing.intact || listing.list.settled() ? 1 : 0;
}

int onFull(void* context) {
    const auto& listing = *static_cast<const Listing*>(context);
    return !listing.intact || listing.list.full() ? 1 : 0;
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

std::unique_ptr<Desktop> openWlrDesktop() {
    const auto read = loadModuleReader();
    if (read == nullptr) {
        return nullptr;
    }
    Listing listing;
    const focusline_wlr_sink sink{&listing, onCreated, onTitle,   onAppId, onState,
                                  onDone,   onClosed,  onSettled, onFull};
    if (read(&sink, static_cast<unsigned>(answerTime.count())) == 0) {
        return nullptr;
    }
    if (!listing.intact) {
        return std::make_unique<WlrDesktop>(std::vector<Toplevel>{});
    }
    return std::make_unique<WlrDesktop>(listing.list.toplevels());
}

} // namespace focusline::wlr
