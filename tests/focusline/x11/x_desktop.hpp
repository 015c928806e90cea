#pragma once

// What focusline's end-to-end tests share: windows made by the fixture client with exactly the
// properties a case names, and runs of focusline whose line is checked and parsed.

#include "process.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace focusline_e2e {

using testsupport::Environment;

// Fixture arguments for one property: a format-8 one from its bytes, a format-32 list of atoms.
std::string text(std::string_view name, std::string_view type, std::string_view bytes);
std::string netName(std::string_view title);
std::string wmClass(std::string_view instance, std::string_view className);
std::string atoms(std::string_view name, std::string_view values);

// A fixture client: its windows exist from construction (once it said "ready") until the
// object goes away. A fixture that forked is stopped by the id its child reported.
class Windows {
public:
    Windows(const Environment& env, std::vector<std::string> args);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
    const std::string& id(std::size_t i) const { return ids_.at(i); }
    // The process that keeps the windows.
    pid_t keeper() const { return keeper_; }

private:
    std::unique_ptr<testsupport::Child> child_;
    std::vector<std::string> ids_;
    pid_t keeper_ = -1;
};

// Runs focusline once: it must end with status 0, write nothing on standard error and write
// exactly one line; that line, with its line feed.
std::string focuslineOutput(const Environment& env);

// The line focusline writes, parsed by a real JSON parser.
nlohmann::ordered_json focusline(const Environment& env);

// The record focusline writes for an application of the fixture program.
nlohmann::ordered_json record(const std::string& name, const std::string& title);

// Whether `line` (without its line feed) is the empty object or a record: exactly the string
// members name, path and title, in that order.
bool emptyObjectOrRecord(const std::string& line);

} // namespace focusline_e2e
