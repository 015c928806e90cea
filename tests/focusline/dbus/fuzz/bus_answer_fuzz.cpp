// Arbitrary message values, as a peer on the session bus could send them (any number of
// fields of any kind, texts of any bytes), go through both readers, KWin's (given the script's
// name the input chooses) and GNOME's, and then through the desktop they make and the core's
// picks. Every text that comes out must be well-formed UTF-8, a known pid positive, no window
// may carry anything, and the line must be one of the two forms.

#include "answer_gnome.hpp"
#include "focus.hpp"
#include "script_kwin.hpp"
#include "text.hpp"

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace {

using namespace focusline;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void check(const std::optional<FocusedWindow>& window) {
    if (!window) {
        return;
    }
    if (!window->present) {
        require(*window == FocusedWindow{});
    }
    for (const auto* text : {&window->name, &window->title}) {
        require(!*text || isWellFormedUtf8(**text));
    }
    require(!window->pid || *window->pid > 0);
    auto desktop = focusedWindowDesktop(*window);
    std::string line;
    report(*desktop, [&](std::string_view written) { line = written; });
    require(line == "{}" || (line.starts_with("{\"name\":\"") && line.ends_with("\"}")));
    require(isWellFormedUtf8(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto name = input.ConsumeRandomLengthString(32);
    dbus::Fields fields;
    while (input.remaining_bytes() > 0 && fields.size() < 16) {
        switch (input.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            fields.emplace_back(input.ConsumeRandomLengthString(256));
            break;
        case 1:
            // The script's two flags as it writes them, so deeper paths are reached.
            fields.emplace_back(std::string(input.ConsumeBool() ? "1" : "0"));
            break;
        case 2:
            fields.emplace_back(input.ConsumeIntegral<std::int64_t>());
            break;
        case 3:
            fields.emplace_back(input.ConsumeBool());
            break;
        default:
            fields.emplace_back(dbus::OtherField{});
            break;
        }
    }
    check(gnome::windowOf(fields));
    check(kwin::windowOf(fields, name));
    if (!fields.empty()) {
        // The same values as the answer of the script named by the first text, if one is.
        if (const auto* first = std::get_if<std::string>(&fields.front())) {
            check(kwin::windowOf(fields, *first));
        }
    }
    return 0;
}
