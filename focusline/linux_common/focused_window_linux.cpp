#include "focused_window_linux.hpp"

#include "process_application_linux.hpp"

#include <utility>
#include <vector>

namespace focusline {

WindowList windowListOf(const FocusedWindow& window) {
    if (!window.present) {
        return std::nullopt;
    }
    WindowRecord record{{std::string(layerKey), Value(std::int64_t{0})}};
    if (window.pid) {
        record.emplace(ownerPidKey, Value(std::int64_t{*window.pid}));
    }
    if (window.title) {
        record.emplace(windowNameKey, Value(*window.title));
    }
    std::vector<WindowElement> list;
    list.emplace_back(std::move(record));
    return list;
}

namespace {

class FocusedWindowDesktop final : public Desktop {
public:
    explicit FocusedWindowDesktop(FocusedWindow window) : window_(std::move(window)) {}

    std::unique_ptr<Application> frontmostApplication() override {
        if (!window_.present) {
            return nullptr;
        }
        return std::make_unique<ProcessApplication>(window_.name, window_.pid);
    }

    WindowList copyWindowInfo() override { return windowListOf(window_); }

private:
    FocusedWindow window_;
};

} // namespace

std::unique_ptr<Desktop> focusedWindowDesktop(FocusedWindow window) {
    return std::make_unique<FocusedWindowDesktop>(std::move(window));
}

} // namespace focusline
