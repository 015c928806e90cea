#include "compound_text_x11.hpp"

#include "connection_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csetjmp>
#include <cstdint>
#include <dlfcn.h>

namespace focusline::x11 {
namespace {

// Where the I/O error handler goes while XOpenDisplay is at work; see openDisplay.
std::jmp_buf* opening = nullptr;

// Xlib's default handlers print, and its I/O error path ends the process; this program writes
// its line whatever happens to the connection, and nothing else.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}
int ignoreIoError(Display*) {
    if (opening != nullptr) {
        std::longjmp(*opening, 1);
    }
    return 0;
}
void stayAlive(Display*, void*) {}

template <typename Function>
Function* symbol(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

} // namespace

// The Xlib functions used, looked up in the library loaded at run time.
struct CompoundTextDecoder::Xlib {
    decltype(XOpenDisplay)* openDisplay = nullptr;
    decltype(XSetErrorHandler)* setErrorHandler = nullptr;
    decltype(XSetIOErrorHandler)* setIoErrorHandler = nullptr;
    decltype(XSetIOErrorExitHandler)* setIoErrorExitHandler = nullptr;
    decltype(Xutf8TextPropertyToTextList)* textPropertyToList = nullptr;
    decltype(XFreeStringList)* freeStringList = nullptr;
    Display* display = nullptr;

    bool load();
    bool open();
    bool connect();
};

bool CompoundTextDecoder::Xlib::load() {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    openDisplay = symbol<decltype(XOpenDisplay)>(library, "XOpenDisplay");
    setErrorHandler = symbol<decltype(XSetErrorHandler)>(library, "XSetErrorHandler");
    setIoErrorHandler = symbol<decltype(XSetIOErrorHandler)>(library, "XSetIOErrorHandler");
    setIoErrorExitHandler =
        symbol<decltype(XSetIOErrorExitHandler)>(library, "XSetIOErrorExitHandler");
    textPropertyToList =
        symbol<decltype(Xutf8TextPropertyToTextList)>(library, "Xutf8TextPropertyToTextList");
    freeStringList = symbol<decltype(XFreeStringList)>(library, "XFreeStringList");
    // Without the exit handler (Xlib before 1.7) a failing connection would end the process.
    return openDisplay != nullptr && setErrorHandler != nullptr && setIoErrorHandler != nullptr &&
           setIoErrorExitHandler != nullptr && textPropertyToList != nullptr &&
           freeStringList != nullptr;
}

// A connection that fails while XOpenDisplay still makes its own requests takes Xlib down the
// path that ends the process, before the handler that could prevent it can be set on the
// display; so the I/O error handler leaves XOpenDisplay instead, abandoning the display. Only
// Xlib's own frames lie between here and the handler. The display is never closed: closing
// makes requests, and on a connection that has failed (or fails meanwhile) Xlib writes its
// complaints to standard error. The process ends right after its line is written.
bool CompoundTextDecoder::Xlib::open() {
    static std::jmp_buf failed;
    if (setjmp(failed) != 0) {
        opening = nullptr;
        return false;
    }
    opening = &failed;
    display = openDisplay(nullptr);
    opening = nullptr;
    return display != nullptr;
}

bool CompoundTextDecoder::Xlib::connect() {
    setErrorHandler(ignoreError);
    setIoErrorHandler(ignoreIoError);
    {
        StandardErrorSilenced quiet;              // XCB writes a refusing server's reason there
        ConnectionDeadline deadline(connectTime); // last: the socket is the next descriptor
        if (!open()) {
            return false;
        }
    }
    setIoErrorExitHandler(display, stayAlive, nullptr);
    return true;
}

std::optional<std::string> CompoundTextDecoder::decode(std::string_view bytes,
                                                       std::uint32_t compoundText) {
    if (failed_) {
        return std::nullopt;
    }
    if (xlib_ == nullptr) {
        // Kept to the end of the process, like the display it holds.
        static Xlib xlib;
        if (!xlib.load() || !xlib.connect()) {
            failed_ = true;
            return std::nullopt;
        }
        xlib_ = &xlib;
    }
    std::string copy(bytes);
    XTextProperty property{reinterpret_cast<unsigned char*>(copy.data()), compoundText, 8,
                           copy.size()};
    char** list = nullptr;
    int count = 0;
    if (xlib_->textPropertyToList(xlib_->display, &property, &list, &count) < 0 ||
        list == nullptr) {
        return std::nullopt;
    }
    // A NUL in the text separates list elements; a title is their concatenation.
    std::string decoded;
    for (int i = 0; i < count; ++i) {
        decoded += list[i];
    }
    xlib_->freeStringList(list);
    return decoded;
}

} // namespace focusline::x11
