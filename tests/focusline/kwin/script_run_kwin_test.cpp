// The KWin script run by a JavaScript engine, against a workspace object of each Plasma's form:
// what it hands callDBus is what focusline reads back. KWin's engine is not node's, but the
// script uses only what both have (var, functions, try/finally, String()).
#include "process.hpp"
#include "script_kwin.hpp"
#include "temp_dir.hpp"

#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace focusline::kwin {
namespace {

using nlohmann::json;

constexpr const char* service = ":1.42";
constexpr const char* tag = "focusline-12-34";

// Runs the script with `workspace` (a JavaScript expression) as KWin's workspace object, and
// returns each call the script made to callDBus, its arguments in order. `failingAnswer`
// makes the call carrying the answer throw, as KWin's does when the caller has gone.
std::vector<json> callsOf(const std::string& workspace, bool failingAnswer = false) {
    testsupport::TempDir dir;
    const auto script = dir.path() / "script.js";
    const auto harness = dir.path() / "harness.js";
    std::ofstream(script) << scriptText(service, tag);
    std::ofstream(harness)
        << "const vm = require('vm');\n"
           "const calls = [];\n"
           "const context = {\n"
           "    workspace: "
        << workspace
        << ",\n"
           "    callDBus: function (...args) {\n"
           "        calls.push(args);\n"
           "        if ("
        << (failingAnswer ? "true" : "false")
        << " && args[3] === 'Window') throw new Error('gone');\n"
           "    },\n"
           "};\n"
           "try { vm.runInNewContext(require('fs').readFileSync(process.argv[2], 'utf8'), "
           "context); }\n"
           "catch (e) { calls.push(['threw', String(e)]); }\n"
           "console.log(JSON.stringify(calls));\n";
    const auto result = testsupport::run({FOCUSLINE_NODE, harness.string(), script.string()},
                                         testsupport::environmentWith({}));
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    std::vector<json> calls;
    for (const auto& call : json::parse(result.out)) {
        calls.push_back(call);
    }
    return calls;
}

// The answer's fields, as focusline's bus connection hands them on.
dbus::Fields answerFields(const json& call) {
    dbus::Fields fields;
    for (std::size_t i = 4; i < call.size(); ++i) {
        if (call[i].is_string()) {
            fields.emplace_back(call[i].get<std::string>());
        } else {
            fields.emplace_back(dbus::OtherField{});
        }
    }
    return fields;
}

void expectUnloadedAfterwards(const std::vector<json>& calls) {
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              json({"org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", tag}));
}

struct WorkspaceCase {
    const char* plasma;
    std::string workspace;
    std::optional<FocusedWindow> expected;

    friend void PrintTo(const WorkspaceCase& c, std::ostream* os) { *os << "Plasma " << c.plasma; }
};

class ScriptRun : public ::testing::TestWithParam<WorkspaceCase> {};

TEST_P(ScriptRun, AnswersThisConnectionWithTheActiveWindowAndUnloadsItself) {
    const auto calls = callsOf(GetParam().workspace);
    ASSERT_EQ(calls.size(), 2U) << json(calls).dump();
    const auto& answer = calls.front();
    ASSERT_GE(answer.size(), 4U);
    EXPECT_EQ(answer[0], service);
    EXPECT_EQ(answer[1], answerPath);
    EXPECT_EQ(answer[2], answerInterface);
    EXPECT_EQ(answer[3], answerMember);
    EXPECT_EQ(windowOf(answerFields(answer), tag), GetParam().expected) << answer.dump();
    expectUnloadedAfterwards(calls);
}

const FocusedWindow none{};

INSTANTIATE_TEST_SUITE_P(
    BothPlasmas, ScriptRun,
    ::testing::Values(
        WorkspaceCase{"6, a native window",
                      R"({activeWindow: {caption: "Résumé — Kate", resourceClass: "org.kde.kate",
                          desktopFileName: "org.kde.kate", pid: 4242}})",
                      FocusedWindow{true, "org.kde.kate", "Résumé — Kate", 4242, false}},
        WorkspaceCase{"6, an X11 window",
                      R"({activeWindow: {caption: "make", resourceClass: "xterm",
                          desktopFileName: "", pid: 77, windowId: 4194318}})",
                      FocusedWindow{true, "xterm", "make", 77, true}},
        WorkspaceCase{"6, no active window", "{activeWindow: null}", none},
        WorkspaceCase{"5, a native window",
                      R"({activeClient: {caption: "Terminal", resourceClass: "",
                          desktopFileName: "org.kde.konsole", pid: 9, windowId: 0}})",
                      FocusedWindow{true, "org.kde.konsole", "Terminal", 9, false}},
        WorkspaceCase{"5, an X11 window without a pid",
                      R"({activeClient: {caption: "x", resourceClass: "XTerm", windowId: 5}})",
                      FocusedWindow{true, "XTerm", "x", std::nullopt, true}},
        WorkspaceCase{"5, no active window", "{activeClient: null}", none}),
    [](const ::testing::TestParamInfo<WorkspaceCase>& param) {
        std::string name = std::string("Plasma") + param.param.plasma;
        std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        return name;
    });

// The caller gone before the answer (KWin's callDBus then fails): the script still unloads.
TEST(ScriptRunFailing, AnAnswerThatCannotBeDeliveredStillUnloadsTheScript) {
    const auto calls =
        callsOf(R"({activeWindow: {caption: "T", resourceClass: "c", pid: 1}})", true);
    ASSERT_GE(calls.size(), 2U) << json(calls).dump();
    EXPECT_EQ(calls[0][3], answerMember);
    EXPECT_EQ(calls[1],
              json({"org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", tag}));
}

} // namespace
} // namespace focusline::kwin
