#pragma once

// The frontmost application of an X11 desktop: the client behind the active window, known by
// its WM_CLASS and its process. There are no bundles on this platform.

#include "desktop.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace focusline::x11 {

// The class name and process ids were fetched when the application was found: `pid` owns the
// active window (as the server knows it, else as _NET_WM_PID says), `named` is the one
// _NET_WM_PID names. The executable's path is read when asked for (applicationPath).
class XApplication final : public Application {
public:
    XApplication(std::optional<std::string> className, std::optional<std::int32_t> pid,
                 std::optional<std::int32_t> named);

    std::optional<std::string> localizedName() override;
    std::optional<FileUrl> bundleURL() override;
    std::optional<FileUrl> executableURL() override;
    std::int32_t processIdentifier() override;

private:
    std::optional<std::string> className_;
    std::optional<std::int32_t> pid_;
    std::optional<std::int32_t> named_;
};

} // namespace focusline::x11
