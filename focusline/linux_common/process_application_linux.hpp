#pragma once

// The frontmost application of a Linux desktop, as every Linux backend that can tell its
// process knows it: a name the desktop gave and a process id. There are no bundles on this
// platform; the executable is the process's /proc/PID/exe.

#include "desktop.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace focusline {

// The process id an application reports when its process is not known.
inline constexpr std::int32_t unknownProcessId = -1;

// The target of /proc/PID/exe as UTF-8; nothing when it cannot be read.
std::optional<std::string> executablePath(std::int32_t pid);

// The executable at `path` as a file URL, named by its file name without the extension.
std::optional<FileUrl> executableFileUrl(const std::optional<std::string>& path);

// The name and process id are fetched when the application is found; the executable's path
// is read when asked for.
class ProcessApplication final : public Application {
public:
    ProcessApplication(std::optional<std::string> name, std::optional<std::int32_t> pid);

    std::optional<std::string> localizedName() override;
    std::optional<FileUrl> bundleURL() override;
    std::optional<FileUrl> executableURL() override;
    std::int32_t processIdentifier() override;

private:
    std::optional<std::string> name_;
    std::optional<std::int32_t> pid_;
};

} // namespace focusline
