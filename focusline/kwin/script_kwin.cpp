#include "script_kwin.hpp"

#include "json_line.hpp"
#include "text.hpp"

#include <charconv>
#include <cstdint>
#include <vector>

namespace focusline::kwin {
namespace {

// A JavaScript string literal: JSON's escapes are JavaScript's.
std::string literal(std::string_view text) {
    return "\"" + esc(text) + "\"";
}

const std::string* textAt(const dbus::Fields& fields, std::size_t index) {
    return index < fields.size() ? std::get_if<std::string>(&fields[index]) : nullptr;
}

// A decimal number that a signed 32-bit process id holds exactly, positive.
std::optional<std::int32_t> pidOf(std::string_view text) {
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

} // namespace

std::string scriptText(std::string_view service, std::string_view name) {
    const auto me = literal(service);
    const auto tag = literal(name);
    return "(function () {\n"
           "    var w = workspace.activeWindow !== undefined ? workspace.activeWindow\n"
           "                                                 : workspace.activeClient;\n"
           "    var t = function (v) { return v === undefined || v === null ? \"\" : String(v); "
           "};\n"
           "    try {\n"
           "        callDBus(" +
           me + ", " + literal(answerPath) + ", " + literal(answerInterface) + ", " +
           literal(answerMember) + ", " + tag +
           ",\n"
           "                 w ? \"1\" : \"0\", w ? t(w.caption) : \"\", w ? t(w.resourceClass) : "
           "\"\",\n"
           "                 w ? t(w.desktopFileName) : \"\", w ? t(w.pid) : \"\",\n"
           "                 w && typeof w.windowId === \"number\" && w.windowId !== 0 ? \"1\" : "
           "\"0\");\n"
           "    } finally {\n"
           "        callDBus(\"org.kde.KWin\", \"/Scripting\", \"org.kde.kwin.Scripting\", "
           "\"unloadScript\", " +
           tag +
           ");\n"
           "    }\n"
           "})();\n";
}

std::optional<FocusedWindow> windowOf(const dbus::Fields& answer, std::string_view name) {
    constexpr std::size_t fieldCount = 7;
    if (answer.size() != fieldCount) {
        return std::nullopt;
    }
    std::vector<const std::string*> texts;
    for (std::size_t i = 0; i < fieldCount; ++i) {
        const auto* text = textAt(answer, i);
        if (text == nullptr) {
            return std::nullopt;
        }
        texts.push_back(text);
    }
    const auto& present = *texts[1];
    const auto& x11 = *texts[6];
    if (*texts[0] != name || (present != "0" && present != "1") || (x11 != "0" && x11 != "1")) {
        return std::nullopt;
    }
    FocusedWindow window;
    if (present == "0") {
        return window;
    }
    window.present = true;
    window.title = fromUtf8(*texts[2]);
    if (!texts[3]->empty()) {
        window.name = fromUtf8(*texts[3]);
    } else if (!texts[4]->empty()) {
        window.name = fromUtf8(*texts[4]);
    }
    window.pid = pidOf(*texts[5]);
    window.x11 = x11 == "1";
    return window;
}

} // namespace focusline::kwin
