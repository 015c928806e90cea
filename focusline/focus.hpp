#pragma once

// The decisions of focusline: which name and path stand for the frontmost application, which
// window title goes with it, and which of the two lines a run writes.

#include "desktop.hpp"
#include "window_record.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace focusline {

// localizedName when present (even empty), else the bundle's base name, else empty. The
// executable never supplies the name.
std::string pickName(Application& application);

// The bundle's path, else the executable's path, else empty.
std::string pickPath(Application& application);

// Whether a record's owner process id value names the process `pid`: a number that converts
// exactly to a 32-bit process id equal to it.
bool ownedBy(const Value& ownerPid, std::int32_t pid);

// Whether the record passes every test of the window scan for the process `pid`.
bool qualifies(std::int32_t pid, const WindowRecord& record);

// The title of the first record, in list order, owned by `pid`, on layer 0, whose name is
// non-empty text; empty when no record qualifies.
std::string pickTitle(std::int32_t pid, const std::vector<WindowRecord>& records);
// The same, the title moved out of the records rather than copied.
std::string pickTitle(std::int32_t pid, std::vector<WindowRecord>&& records);

using LineWriter = std::function<void(std::string_view line)>;

// One run: asks `desktop` for the frontmost application and its window, and hands exactly one
// line to `write`: the record line, or the empty-object line when no application is
// frontmost. The application is let go only after the line is written.
void report(Desktop& desktop, const LineWriter& write);

} // namespace focusline
