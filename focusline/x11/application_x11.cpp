/*
 * Answers for an application from the values handed over at construction. Only executableURL does
 * further work, on each call, giving applicationPath both ids and executablePath as the function
 * to look paths up with.
 */
#include "application_x11.hpp"

#include "process_application_linux.hpp"
#include "window_facts_x11.hpp"

#include <string>
#include <utility>

namespace focusline::x11 {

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
    return executableFileUrl(applicationPath(pid_, named_, executablePath));
}

// Without a pid the answer is unknownProcess, so callers must not take every result for a real
// process.
std::int32_t XApplication::processIdentifier() {
    return pid_.value_or(unknownProcess);
}

} // namespace focusline::x11
