// The frontmost application as AppKit's shared workspace reports it. Every AppKit and
// Foundation object lives in an autorelease pool that drains before the call returns; only
// the application handle is kept, until the Application object goes away.

#include "desktop.hpp"
#include "text.hpp"
#include "window_list_macos.hpp"

#import <AppKit/AppKit.h>

#include <memory>
#include <optional>
#include <string>

namespace focusline {
namespace {

// Empty for nil: a URL's path, for one, may be missing.
std::string textOf(NSString *_Nullable string) {
    if (string == nil) {
        return {};
    }
    NSUInteger length = string.length;
    std::u16string units(length, u'\0');
    [string getCharacters:reinterpret_cast<unichar *>(units.data()) range:NSMakeRange(0, length)];
    return fromUtf16(units);
}

std::optional<FileUrl> fileUrlOf(NSURL *url) {
    if (url == nil) {
        return std::nullopt;
    }
    return FileUrl{textOf(url.path), textOf(url.URLByDeletingPathExtension.lastPathComponent)};
}

class MacApplication final : public Application {
  public:
    explicit MacApplication(NSRunningApplication *application) : application_(application) {}

    std::optional<std::string> localizedName() override {
        @autoreleasepool {
            NSString *name = application_.localizedName;
            if (name == nil) {
                return std::nullopt;
            }
            return textOf(name);
        }
    }
    std::optional<FileUrl> bundleURL() override {
        @autoreleasepool {
            return fileUrlOf(application_.bundleURL);
        }
    }
    std::optional<FileUrl> executableURL() override {
        @autoreleasepool {
            return fileUrlOf(application_.executableURL);
        }
    }
    std::int32_t processIdentifier() override { return application_.processIdentifier; }

  private:
    NSRunningApplication *application_; // strong: held until this object goes away
};

class MacDesktop final : public Desktop {
  public:
    std::unique_ptr<Application> frontmostApplication() override {
        NSRunningApplication *application = nil;
        @autoreleasepool {
            NSWorkspace *workspace = [NSWorkspace sharedWorkspace];
            application = workspace.frontmostApplication;
        }
        if (application == nil) {
            return nullptr;
        }
        return std::make_unique<MacApplication>(application);
    }

    WindowList copyWindowInfo() override { return copyOnScreenWindowList(); }
};

} // namespace

std::unique_ptr<Desktop> openDesktop() { return std::make_unique<MacDesktop>(); }

} // namespace focusline
