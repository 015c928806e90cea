#include "module_loader_wlr.hpp"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

// FOCUSLINE_WLR_MODULE, set by the build: the module's path from the program's folder.

namespace focusline::wlr {
namespace {

// The folder of the running program's file, as the kernel knows it (links resolved).
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof path) {
        return {};
    }
    const std::string program(path, static_cast<std::size_t>(size));
    return program.substr(0, program.rfind('/') + 1);
}

} // namespace

focusline_wlr_read_fn loadModuleReader() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') {
        return nullptr;
    }
    const std::string folder = programFolder();
    if (folder.empty()) {
        return nullptr;
    }
    void* module = ::dlopen((folder + FOCUSLINE_WLR_MODULE).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<focusline_wlr_read_fn>(::dlsym(module, moduleEntry));
}

} // namespace focusline::wlr
