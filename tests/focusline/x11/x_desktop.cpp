#include "x_desktop.hpp"

#include "text_file.hpp"
#include "x_session.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

namespace focusline_e2e {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using testsupport::Child;
using testsupport::hex;
using testsupport::Streams;

namespace {

const std::string fixturePath = X_FIXTURE_PATH;

} // namespace

std::string text(std::string_view name, std::string_view type, std::string_view bytes) {
    // Hex lets values carry NULs, colons and asterisks, which an argument or the fixture's
    // splitting would not survive: "Hi" as STRING WM_NAME gives prop=WM_NAME:STRING:8:4869.
    return "prop=" + std::string(name) + ":" + std::string(type) + ":8:" + hex(bytes);
}

std::string netName(std::string_view title) {
    return text("_NET_WM_NAME", "UTF8_STRING", title);
}

std::string wmClass(std::string_view instance, std::string_view className) {
    std::string bytes(instance);
    // Each part ends in its own NUL, pushed as a char because appending the literal "\0" would add
    // nothing; "a" and "B" become 61004200.
    bytes.push_back('\0');
    bytes += className;
    bytes.push_back('\0');
    return text("WM_CLASS", "STRING", bytes);
}

std::string atoms(std::string_view name, std::string_view values) {
    return "prop=" + std::string(name) + ":ATOM:32:" + std::string(values);
}

Windows::Windows(const Environment& env, std::vector<std::string> args) {
    args.insert(args.begin(), fixturePath);
    Streams streams;
    streams.pipeStderr = false;
    child_ = std::make_unique<Child>(args, env, streams);
    // Longer than the fixture itself waits for the window manager, so that it is the fixture
    // that says what went wrong.
    auto line = child_->readLine(90s);
    if (!line || !line->starts_with("ready")) {
        throw std::runtime_error("fixture: " + line.value_or("no answer"));
    }
    // "ready 0x200001 pid=41" leaves one entry in ids_ and 41 in keeper_.
    std::istringstream words(line->substr(5));
    std::string word;
    while (words >> word) {
        if (word.starts_with("pid=")) {
            keeper_ = static_cast<pid_t>(std::stol(word.substr(4)));
        } else {
            ids_.push_back(word);
        }
    }
}

namespace {

// Whether the process is gone or only its exit status is left (an orphan's, which the reaper
// of this system may not collect).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The command name is in parentheses and may itself hold spaces or ")", so the state letter is
    // found from the last one.
    auto state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'Z';
}

} // namespace

Windows::~Windows() {
    // Must be worked out before the reset, which takes away the child whose pid it compares.
    bool forked = keeper_ > 0 && keeper_ != child_->pid();
    child_.reset();
    if (forked && !ended(keeper_)) {
        ::kill(keeper_, SIGTERM);
        // A forked keeper is not this process's child and cannot be waited for, so /proc is
        // polled.
        if (!testsupport::waitUntil([&] { return ended(keeper_); }, 5s)) {
            ::kill(keeper_, SIGKILL);
        }
    }
}

std::string focuslineOutput(const Environment& env) {
    auto result = testsupport::run({FOCUSLINE_PATH}, env, 20s);
    EXPECT_TRUE(result.exitedWith(0)) << "status " << result.status;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with("\n")) << result.out;
    // Empty output would pass here, since size() - 1 wraps to npos; the ends_with check catches
    // it.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    return result.out;
}

ordered_json focusline(const Environment& env) {
    return ordered_json::parse(focuslineOutput(env));
}

ordered_json record(const std::string& name, const std::string& title) {
    return ordered_json{{"name", name},
                        {"path", std::filesystem::canonical(fixturePath).string()},
                        {"title", title}};
}

bool emptyObjectOrRecord(const std::string& line) {
    if (line == "{}") {
        return true;
    }
    auto parsed = ordered_json::parse(line, nullptr, false);
    // The size check also keeps i within keys below.
    if (!parsed.is_object() || parsed.size() != 3) {
        return false;
    }
    const char* keys[] = {"name", "path", "title"};
    std::size_t i = 0;
    for (const auto& [key, value] : parsed.items()) {
        if (key != keys[i++] || !value.is_string()) {
            return false;
        }
    }
    return true;
}

} // namespace focusline_e2e
