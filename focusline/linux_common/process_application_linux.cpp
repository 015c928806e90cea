#include "process_application_linux.hpp"

#include "text.hpp"

#include <string>
#include <unistd.h>
#include <utility>

namespace focusline {

std::optional<std::string> executablePath(std::int32_t pid) {
    auto link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    for (;;) {
        auto length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return fromUtf8(target);
        }
        target.resize(target.size() * 2);
    }
}

std::optional<FileUrl> executableFileUrl(const std::optional<std::string>& path) {
    if (!path) {
        return std::nullopt;
    }
    auto file = path->substr(path->rfind('/') + 1);
    return FileUrl{*path, file.substr(0, file.rfind('.'))};
}

ProcessApplication::ProcessApplication(std::optional<std::string> name,
                                       std::optional<std::int32_t> pid)
    : name_(std::move(name)), pid_(pid) {}

std::optional<std::string> ProcessApplication::localizedName() {
    return name_;
}

std::optional<FileUrl> ProcessApplication::bundleURL() {
    return std::nullopt;
}

std::optional<FileUrl> ProcessApplication::executableURL() {
    return executableFileUrl(pid_ ? executablePath(*pid_) : std::nullopt);
}

std::int32_t ProcessApplication::processIdentifier() {
    return pid_.value_or(unknownProcessId);
}

} // namespace focusline
