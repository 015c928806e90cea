// The frontmost application is the process of sway's focused view, named by its app_id (its
// X11 class for an XWayland view); the window list is every view on screen, most recently
// focused first, each on the normal layer. One GET_TREE reply answers both.

#include "desktop_sway.hpp"

#include "connection_sway.hpp"
#include "process_application_linux.hpp"
#include "tree_sway.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

namespace focusline::sway {
namespace {

class SwayDesktop final : public Desktop {
public:
    explicit SwayDesktop(std::vector<SwayView> views) : views_(std::move(views)) {}

    std::unique_ptr<Application> frontmostApplication() override {
        if (views_.empty() || !views_.front().focused) {
            return nullptr;
        }
        const auto& view = views_.front();
        return std::make_unique<ProcessApplication>(view.name, processOf(view));
    }

    WindowList copyWindowInfo() override { return windowListOf(views_); }

private:
    std::vector<SwayView> views_;
};

} // namespace

std::unique_ptr<Desktop> openSwayDesktop() {
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr || *path == '\0') {
        return nullptr;
    }
    auto reply = fetchTree(path, std::chrono::steady_clock::now() + answerTime);
    switch (reply.outcome) {
    case TreeReply::Outcome::silent:
        return nullptr;
    case TreeReply::Outcome::failed:
        return std::make_unique<SwayDesktop>(std::vector<SwayView>{});
    case TreeReply::Outcome::complete:
        break;
    }
    auto views = viewsOf(reply.payload);
    return std::make_unique<SwayDesktop>(views ? std::move(*views) : std::vector<SwayView>{});
}

} // namespace focusline::sway
