// focusline: prints the frontmost application's name, path and window title as one JSON line.

#include "desktop.hpp"
#include "focus.hpp"
#include "json_line.hpp"

int main() {
    auto desktop = focusline::openDesktop();
    focusline::report(*desktop, focusline::writeLine);
    return 0;
}
