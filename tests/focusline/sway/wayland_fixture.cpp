// A small Wayland client for the end-to-end tests: it opens xdg-shell toplevels carrying
// exactly the app_id and title a test names, several in one process, prints "ready" once the
// compositor has seen every one of them with its first buffer, and keeps them until it is
// stopped. Commands on standard input change them afterwards.
//
// Arguments, read in order:
//   window          starts a new toplevel (the ones after it describe it)
//   app-id=HEX      its app_id, the bytes given in hex (none set without it)
//   title=HEX       its title, likewise; an empty HEX sets an empty title
//   commands=PATH   reads the commands from the named pipe at PATH instead of standard input
//
// Commands, one a line, each answered with "ok" once the compositor has seen the change (or
// "failed WHY"):
//   title I HEX     sets toplevel I's title (counting from 0 in the order opened)
//   app-id I HEX    sets its app_id
//   close I         destroys toplevel I
//   open [app-id=HEX] [title=HEX]   opens one more toplevel; answered "ok I"
//
// Standard output: "ready", or "failed WHY".

#include "xdg-shell-client-protocol.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace {

constexpr std::int32_t side = 64; // every toplevel's buffer is a square of this many pixels

[[noreturn]] void fail(const std::string& why) {
    std::printf("failed %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(1);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair(hex.substr(i, 2));
        auto value = std::strtoul(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

struct Description {
    std::optional<std::string> appId;
    std::optional<std::string> title;
};

// Reads app-id=HEX or title=HEX into `description`; false for anything else.
bool describe(std::string_view arg, Description& description) {
    for (auto [prefix, member] : {std::pair{std::string_view("app-id="), &description.appId},
                                  std::pair{std::string_view("title="), &description.title}}) {
        if (arg.starts_with(prefix)) {
            auto bytes = fromHex(arg.substr(prefix.size()));
            if (!bytes) {
                return false;
            }
            *member = std::move(*bytes);
            return true;
        }
    }
    return false;
}

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    std::string_view which = interface;
    if (which == wl_compositor_interface.name) {
        globals->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name) {
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
        globals->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onPing(void*, xdg_wm_base* wmBase, std::uint32_t serial) {
    xdg_wm_base_pong(wmBase, serial);
}

const xdg_wm_base_listener wmBaseListener{onPing};

// One buffer of `side` x `side` opaque pixels in shared memory.
wl_buffer* makeBuffer(wl_shm* shm) {
    constexpr std::int32_t stride = side * 4;
    constexpr std::int32_t size = stride * side;
    int fd = memfd_create("focusline-fixture", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        fail("no shared memory");
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        fail("cannot map shared memory");
    }
    std::memset(pixels, 0x80, size);
    munmap(pixels, size);
    auto* pool = wl_shm_create_pool(shm, fd, size);
    auto* buffer = wl_shm_pool_create_buffer(pool, 0, side, side, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// A toplevel gets its buffer with its first configure, as xdg-shell requires, and acknowledges
// every later configure with the same buffer.
struct Toplevel {
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    bool configured = false;
};

void onConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto* window = static_cast<Toplevel*>(data);
    xdg_surface_ack_configure(shellSurface, serial);
    if (!window->configured) {
        wl_surface_attach(window->surface, window->buffer, 0, 0);
        wl_surface_damage(window->surface, 0, 0, side, side);
        window->configured = true;
    }
    wl_surface_commit(window->surface);
}

const xdg_surface_listener shellSurfaceListener{onConfigure};

void onToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) {}
void onConfigureBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onWmCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener toplevelListener{onToplevelConfigure, onToplevelClose,
                                             onConfigureBounds, onWmCapabilities};

class Client {
public:
    Client() {
        display_ = wl_display_connect(nullptr);
        if (display_ == nullptr) {
            fail("cannot connect");
        }
        auto* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &registryListener, &globals_);
        roundtrip();
        if (globals_.compositor == nullptr || globals_.shm == nullptr ||
            globals_.wmBase == nullptr) {
            fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
        }
        xdg_wm_base_add_listener(globals_.wmBase, &wmBaseListener, nullptr);
    }

    std::size_t open(const Description& description) {
        auto window = std::make_unique<Toplevel>();
        window->buffer = makeBuffer(globals_.shm);
        window->surface = wl_compositor_create_surface(globals_.compositor);
        window->shellSurface = xdg_wm_base_get_xdg_surface(globals_.wmBase, window->surface);
        xdg_surface_add_listener(window->shellSurface, &shellSurfaceListener, window.get());
        window->toplevel = xdg_surface_get_toplevel(window->shellSurface);
        xdg_toplevel_add_listener(window->toplevel, &toplevelListener, window.get());
        if (description.appId) {
            xdg_toplevel_set_app_id(window->toplevel, description.appId->c_str());
        }
        if (description.title) {
            xdg_toplevel_set_title(window->toplevel, description.title->c_str());
        }
        // The initial commit, without a buffer, asks for the first configure.
        wl_surface_commit(window->surface);
        windows_.push_back(std::move(window));
        return windows_.size() - 1;
    }

    // Dispatches until every open toplevel has committed its first buffer, then makes sure
    // the compositor has handled those commits.
    void settle() {
        while (!allConfigured()) {
            if (wl_display_dispatch(display_) < 0) {
                fail("connection lost");
            }
        }
        roundtrip();
    }

    void command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "open") {
            Description description;
            std::string arg;
            while (words >> arg) {
                if (!describe(arg, description)) {
                    return say("failed bad argument " + arg);
                }
            }
            auto index = open(description);
            settle();
            return say("ok " + std::to_string(index));
        }
        std::size_t index = 0;
        if (!(words >> index) || index >= windows_.size() || !windows_[index]) {
            return say("failed no such toplevel");
        }
        auto& window = *windows_[index];
        std::string hex;
        words >> hex;
        auto bytes = fromHex(hex);
        if (verb == "title" && bytes) {
            xdg_toplevel_set_title(window.toplevel, bytes->c_str());
        } else if (verb == "app-id" && bytes) {
            xdg_toplevel_set_app_id(window.toplevel, bytes->c_str());
        } else if (verb == "close") {
            closeToplevel(index);
        } else {
            return say("failed bad command " + line);
        }
        if (verb != "close") {
            wl_surface_commit(window.surface);
        }
        roundtrip();
        say("ok");
    }

    // Serves the compositor and the commands read from `input` until the connection ends;
    // once the commands end, only the compositor.
    [[noreturn]] void serve(int input) {
        std::string pending;
        for (;;) {
            wl_display_flush(display_);
            pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {input, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) {
                fail("poll");
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
                wl_display_dispatch(display_) < 0) {
                std::exit(0);
            }
            if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                auto n = read(input, buffer, sizeof buffer);
                if (n <= 0) {
                    input = -1;
                    continue;
                }
                pending.append(buffer, static_cast<std::size_t>(n));
                for (auto end = pending.find('\n'); end != std::string::npos;
                     end = pending.find('\n')) {
                    auto line = pending.substr(0, end);
                    pending.erase(0, end + 1);
                    command(line);
                }
            }
        }
    }

private:
    void roundtrip() {
        if (wl_display_roundtrip(display_) < 0) {
            fail("connection lost");
        }
    }

    bool allConfigured() const {
        for (const auto& window : windows_) {
            if (window && !window->configured) {
                return false;
            }
        }
        return true;
    }

    void closeToplevel(std::size_t index) {
        auto& window = *windows_[index];
        xdg_toplevel_destroy(window.toplevel);
        xdg_surface_destroy(window.shellSurface);
        wl_surface_destroy(window.surface);
        wl_buffer_destroy(window.buffer);
        windows_[index].reset();
    }

    wl_display* display_ = nullptr;
    Globals globals_;
    std::vector<std::unique_ptr<Toplevel>> windows_;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<Description> descriptions;
    int input = STDIN_FILENO;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.starts_with("commands=")) {
            // Opened for writing too, so the pipe never reads as ended between two writers.
            input = open(argv[i] + 9, O_RDWR | O_CLOEXEC);
            if (input < 0) {
                fail("cannot open " + std::string(arg.substr(9)));
            }
        } else if (arg == "window") {
            descriptions.emplace_back();
        } else if (descriptions.empty() || !describe(arg, descriptions.back())) {
            fail("bad argument " + std::string(arg));
        }
    }
    Client client;
    for (const auto& description : descriptions) {
        client.open(description);
    }
    client.settle();
    say("ready");
    client.serve(input);
}
