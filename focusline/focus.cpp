#include "focus.hpp"

#include "json_line.hpp"

#include <utility>

namespace focusline {

std::string pickName(Application& application) {
    if (auto localized = application.localizedName()) {
        return std::move(*localized);
    }
    if (auto bundle = application.bundleURL()) {
        return std::move(bundle->baseName);
    }
    return {};
}

std::string pickPath(Application& application) {
    if (auto bundle = application.bundleURL()) {
        return std::move(bundle->path);
    }
    if (auto executable = application.executableURL()) {
        return std::move(executable->path);
    }
    return {};
}

bool ownedBy(const Value& ownerPid, std::int32_t pid) {
    // A value with no exact 32-bit form leaves this empty and so matches no process, rather than
    // being rounded or wrapped into one.
    auto converted = exactInt32(ownerPid);
    return converted && *converted == pid;
}

namespace {

// The tests a record must pass, in order; the first failure skips it.
const std::string* qualifyingTitle(std::int32_t pid, const WindowRecord& record) {
    // The result points into the record itself, so it is good only while that record lives
    // unchanged.
    auto owner = record.find(ownerPidKey);
    if (owner == record.end()) {
        return nullptr;
    }
    if (!ownedBy(owner->second, pid)) {
        return nullptr;
    }
    auto layerValue = record.find(layerKey);
    // A record without a layer fails here; it is not taken to be on layer 0.
    if (layerValue == record.end()) {
        return nullptr;
    }
    auto layer = exactInt64(layerValue->second);
    if (!layer || *layer != 0) {
        return nullptr;
    }
    auto name = record.find(windowNameKey);
    if (name == record.end()) {
        return nullptr;
    }
    // A name held as anything but text gives a null pointer, so it is skipped like an empty one
    // and the scan moves on.
    const auto* text = std::get_if<std::string>(&name->second);
    if (text == nullptr || text->empty()) {
        return nullptr;
    }
    return text;
}

} // namespace

bool qualifies(std::int32_t pid, const WindowRecord& record) {
    return qualifyingTitle(pid, record) != nullptr;
}

std::string pickTitle(std::int32_t pid, const std::vector<WindowRecord>& records) {
    for (const auto& record : records) {
        if (const auto* title = qualifyingTitle(pid, record)) {
            // Copied out, since the title still belongs to the caller's records.
            return *title;
        }
    }
    return {};
}

std::string pickTitle(std::int32_t pid, std::vector<WindowRecord>&& records) {
    for (auto& record : records) {
        if (qualifyingTitle(pid, record) != nullptr) {
            return std::get<std::string>(std::move(record.find(windowNameKey)->second));
        }
    }
    return {};
}

namespace {

// Asks for the window list first, and for the process id only once there are records to
// compare it with. The title found is moved out of its record, not copied: a title may be
// large.
std::string titleFrom(Desktop& desktop, Application& application) {
    auto list = desktop.copyWindowInfo();
    if (!list) {
        return {};
    }
    auto records = recordsOf(std::move(*list));
    if (records.empty()) {
        return {};
    }
    return pickTitle(application.processIdentifier(), std::move(records));
}

} // namespace

void report(Desktop& desktop, const LineWriter& write) {
    auto application = desktop.frontmostApplication();
    if (!application) {
        write(emptyObjectLine);
        return;
    }
    std::string name = pickName(*application);
    std::string path = pickPath(*application);
    std::string title;
    title = titleFrom(desktop, *application);
    write(jsonLine(name, path, title));
}

} // namespace focusline
