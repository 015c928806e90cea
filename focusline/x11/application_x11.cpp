#include "application_x11.hpp"

#include "text.hpp"
#include "window_facts_x11.hpp"

#include <string>
#include <unistd.h>
#include <utility>

namespace focusline::x11 {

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

XApplication::XApplication(std::optional<std::string> className, std::optional<std::int32_t> pid,
                           std::optional<std::int32_t> named)
    : className_(std::move(className)), pid_(pid), named_(named) {}

std::optional<std::string> XApplication::localizedName() {
    return className_;
}

std::optional<FileUrl> XApplication::bundleURL() {
    return std::nullopt;
}

std::optional<FileUrl> XApplication::executableURL() {
    auto path = applicationPath(pid_, named_, executablePath);
    if (!path) {
        return std::nullopt;
    }
    auto file = path->substr(path->rfind('/') + 1);
    return FileUrl{*path, file.substr(0, file.rfind('.'))};
}

std::int32_t XApplication::processIdentifier() {
    return pid_.value_or(unknownProcess);
}

} // namespace focusline::x11
