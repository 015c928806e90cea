#pragma once

// The platform operations focusline asks of the desktop, answered by one backend per
// platform. Everything crossing this line is a plain value; every platform object a backend
// uses is released before the call that used it returns, except what the Application and
// Desktop objects themselves hold until they go away.

#include "window_record.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace focusline {

// A file URL as the platform's URL type describes it.
struct FileUrl {
    std::string path;     // the URL's file-system path
    std::string baseName; // the last path component once the final extension is removed
};

// The frontmost application. Each call asks the platform afresh.
class Application {
public:
    virtual ~Application() = default;
    virtual std::optional<std::string> localizedName() = 0;
    virtual std::optional<FileUrl> bundleURL() = 0;
    virtual std::optional<FileUrl> executableURL() = 0;
    virtual std::int32_t processIdentifier() = 0;
};

// The platform's window list: nothing when the platform gave no list or something that is
// not a list; otherwise its elements front to back, on-screen windows only, desktop elements
// left out.
using WindowList = std::optional<std::vector<WindowElement>>;

class Desktop {
public:
    virtual ~Desktop() = default;
    // Nothing when no application is frontmost.
    virtual std::unique_ptr<Application> frontmostApplication() = 0;
    virtual WindowList copyWindowInfo() = 0;
};

// The desktop of the platform the program is built for.
std::unique_ptr<Desktop> openDesktop();

} // namespace focusline
