// focusline: prints the frontmost application's name, path and window title as one JSON line.

#include "deadline.hpp"
#include "desktop.hpp"
#include "focus.hpp"
#include "json_line.hpp"

int main() {
    focusline::armDeadline(focusline::runBound, focusline::emptyObjectLine);
    auto desktop = focusline::openDesktop();
    focusline::report(*desktop, [](std::string_view line) {
        focusline::writeBeforeDeadline(line, focusline::writeLine);
    });
    return 0;
}
