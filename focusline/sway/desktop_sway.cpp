// The frontmost application is the process of sway's focused view, named by its app_id (its
// X11 class for an XWayland view); a view whose pid is no process id gives no path, its title
// still counts. The window list holds the view that gives the title: of the focused view's
// process, the first on screen with one, most recently focused first. One GET_TREE reply
// answers both.

#include "desktop_sway.hpp"

#include "connection_sway.hpp"
#include "process_application_linux.hpp"
#include "tree_sway.hpp"

#include <cstdlib>
#include <utility>

namespace focusline::sway {
namespace {

class SwayDesktop final : public Desktop {
public:
    explicit SwayDesktop(std::optional<SwayTree> tree) : tree_(std::move(tree)) {}

    std::unique_ptr<Application> frontmostApplication() override {
        if (!tree_ || tree_->size() == 0 || !tree_->focused(0)) {
            return nullptr;
        }
        auto application =
            std::make_unique<ProcessApplication>(tree_->name(0), processOf(tree_->pid(0)));
        process_ = application->processIdentifier();
        return application;
    }

    WindowList copyWindowInfo() override {
        if (!tree_ || tree_->size() == 0) {
            return std::nullopt;
        }
        return windowListOf(*tree_, process_);
    }

private:
    std::optional<SwayTree> tree_;
    // The process id the frontmost application reports, which owns its views in the list.
    std::int32_t process_ = unknownProcessId;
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
        return std::make_unique<SwayDesktop>(std::nullopt);
    case TreeReply::Outcome::complete:
        break;
    }
    return std::make_unique<SwayDesktop>(SwayTree::read(std::move(reply.payload)));
}

} // namespace focusline::sway
