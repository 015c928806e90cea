#include "focus.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace focusline {
namespace {

using nlohmann::ordered_json;

// An application whose answers a test sets, counting how often each is asked.
class FakeApplication final : public Application {
public:
    std::optional<std::string> name;
    std::optional<FileUrl> bundle;
    std::optional<FileUrl> executable;
    std::int32_t pid = 100;

    int nameAsked = 0, bundleAsked = 0, executableAsked = 0, pidAsked = 0;

    std::optional<std::string> localizedName() override {
        ++nameAsked;
        return name;
    }
    std::optional<FileUrl> bundleURL() override {
        ++bundleAsked;
        return bundle;
    }
    std::optional<FileUrl> executableURL() override {
        ++executableAsked;
        return executable;
    }
    std::int32_t processIdentifier() override {
        ++pidAsked;
        return pid;
    }
};

const FileUrl bundle{"/Applications/Text Edit.app", "Text Edit"};
const FileUrl executable{"/usr/local/bin/tool", "tool"};

TEST(PickName, LocalizedNameWinsEvenWhenEmpty) {
    FakeApplication app;
    app.name = "";
    app.bundle = bundle;
    EXPECT_EQ(pickName(app), "");
    EXPECT_EQ(app.bundleAsked, 0);

    app.name = "Text Edit";
    EXPECT_EQ(pickName(app), "Text Edit");
}

TEST(PickName, FallsBackOnTheBundleBaseNameButNeverOnTheExecutable) {
    FakeApplication app;
    app.bundle = FileUrl{"/Applications/Archive.tar.app", "Archive.tar"};
    app.executable = executable;
    EXPECT_EQ(pickName(app), "Archive.tar");
    EXPECT_EQ(app.bundleAsked, 1);
    EXPECT_EQ(app.executableAsked, 0);

    app.bundle.reset();
    EXPECT_EQ(pickName(app), "");
    EXPECT_EQ(app.executableAsked, 0);
}

struct PathCase {
    const char* label;
    std::optional<FileUrl> bundle;
    std::optional<FileUrl> executable;
    std::string path;
    int executableAsked;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.label;
}

class PickPath : public testing::TestWithParam<PathCase> {};

TEST_P(PickPath, PrefersTheBundleThenTheExecutable) {
    const auto& c = GetParam();
    FakeApplication app;
    app.bundle = c.bundle;
    app.executable = c.executable;
    EXPECT_EQ(pickPath(app), c.path) << c.label;
    EXPECT_EQ(app.bundleAsked, 1) << c.label;
    EXPECT_EQ(app.executableAsked, c.executableAsked) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, PickPath,
    testing::Values(PathCase{"both", bundle, executable, bundle.path, 0},
                    PathCase{"bundle only", bundle, std::nullopt, bundle.path, 0},
                    PathCase{"executable only", std::nullopt, executable, executable.path, 1},
                    PathCase{"neither", std::nullopt, std::nullopt, "", 1}));

WindowRecord window(Value pid, Value layer, std::optional<Value> name) {
    WindowRecord record{{std::string(ownerPidKey), std::move(pid)},
                        {std::string(layerKey), std::move(layer)},
                        {"kCGWindowBounds", OtherValue{}}};
    if (name) {
        record.emplace(windowNameKey, std::move(*name));
    }
    return record;
}

WindowRecord titled(std::int64_t pid, std::int64_t layer, std::string name) {
    return window(pid, layer, Value(std::move(name)));
}

struct ScanCase {
    const char* label;
    std::vector<WindowRecord> records;
    std::string title;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.label;
}

class PickTitle : public testing::TestWithParam<ScanCase> {};

TEST_P(PickTitle, TakesTheFirstQualifyingWindow) {
    EXPECT_EQ(pickTitle(100, GetParam().records), GetParam().title) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Records, PickTitle,
    testing::Values(
        ScanCase{"no records", {}, ""}, ScanCase{"one window", {titled(100, 0, "Doc")}, "Doc"},
        ScanCase{"earlier of two wins", {titled(100, 0, "Front"), titled(100, 0, "Back")}, "Front"},
        ScanCase{"empty title skipped", {titled(100, 0, ""), titled(100, 0, "Later")}, "Later"},
        ScanCase{"spaces are a title", {titled(100, 0, "   "), titled(100, 0, "Later")}, "   "},
        ScanCase{
            "other application first", {titled(200, 0, "Theirs"), titled(100, 0, "Mine")}, "Mine"},
        ScanCase{"only another application's", {titled(200, 0, "Theirs")}, ""},
        ScanCase{"only titled window off layer 0",
                 {titled(100, 3, "Palette"), window(std::int64_t{100}, std::int64_t{0}, {})},
                 ""},
        ScanCase{"layer 0 behind a dock", {titled(100, 20, "Dock"), titled(100, 0, "Doc")}, "Doc"},
        ScanCase{"no name key", {window(std::int64_t{100}, std::int64_t{0}, {})}, ""},
        ScanCase{"name not text",
                 {window(std::int64_t{100}, std::int64_t{0}, Value(std::int64_t{5})),
                  titled(100, 0, "Text")},
                 "Text"},
        ScanCase{"pid as text",
                 {window(std::string("100"), std::int64_t{0}, Value(std::string("Bad"))),
                  titled(100, 0, "Good")},
                 "Good"},
        ScanCase{
            "pid as fraction", {window(100.5, std::int64_t{0}, Value(std::string("Bad")))}, ""},
        ScanCase{"pid as whole double", {window(100.0, 0.0, Value(std::string("Ok")))}, "Ok"},
        ScanCase{"pid out of 32-bit range matching low bits",
                 {window(std::int64_t{100} + (std::int64_t{1} << 32), std::int64_t{0},
                         Value(std::string("Wrapped")))},
                 ""},
        ScanCase{"layer as text",
                 {window(std::int64_t{100}, std::string("0"), Value(std::string("Bad")))},
                 ""},
        ScanCase{
            "layer as fraction", {window(std::int64_t{100}, 0.25, Value(std::string("Bad")))}, ""},
        ScanCase{"layer beyond 64 bits",
                 {window(std::int64_t{100}, 1e30, Value(std::string("Bad")))},
                 ""},
        ScanCase{"missing pid key",
                 {WindowRecord{{std::string(layerKey), std::int64_t{0}},
                               {std::string(windowNameKey), std::string("Bad")}}},
                 ""},
        ScanCase{"missing layer key",
                 {WindowRecord{{std::string(ownerPidKey), std::int64_t{100}},
                               {std::string(windowNameKey), std::string("Bad")}}},
                 ""}));

TEST(Qualifies, AgreesWithTheScanRecordByRecord) {
    for (const auto& c : {titled(100, 0, "Doc"), titled(100, 0, ""), titled(200, 0, "Doc"),
                          titled(100, 3, "Doc"), window(100.5, std::int64_t{0}, Value("x"))}) {
        EXPECT_EQ(qualifies(100, c), !pickTitle(100, {c}).empty());
    }
}

TEST(PickTitle, KeepsALongTitleWhole) {
    std::string longTitle(5000, 'x');
    EXPECT_EQ(pickTitle(100, {titled(100, 0, longTitle)}), longTitle);
}

// A desktop whose answers a test sets, counting the window-list requests.
class FakeDesktop final : public Desktop {
public:
    std::shared_ptr<FakeApplication> app; // null: nothing frontmost
    WindowList list;
    int listAsked = 0;

    std::unique_ptr<Application> frontmostApplication() override {
        if (!app) {
            return nullptr;
        }
        // The run owns what it gets; hand it a forwarding copy and keep the counters here.
        class Forward final : public Application {
        public:
            explicit Forward(std::shared_ptr<FakeApplication> a) : a_(std::move(a)) {}
            std::optional<std::string> localizedName() override { return a_->localizedName(); }
            std::optional<FileUrl> bundleURL() override { return a_->bundleURL(); }
            std::optional<FileUrl> executableURL() override { return a_->executableURL(); }
            std::int32_t processIdentifier() override { return a_->processIdentifier(); }

        private:
            std::shared_ptr<FakeApplication> a_;
        };
        return std::make_unique<Forward>(app);
    }
    WindowList copyWindowInfo() override {
        ++listAsked;
        return list;
    }
};

std::vector<std::string> runOnce(Desktop& desktop) {
    std::vector<std::string> lines;
    report(desktop, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(Report, NoFrontmostApplicationWritesTheEmptyObjectAndAsksNothingElse) {
    FakeDesktop desktop;
    EXPECT_EQ(runOnce(desktop), std::vector<std::string>{"{}"});
    EXPECT_EQ(desktop.listAsked, 0);
}

TEST(Report, WritesNamePathAndTitleOfTheFrontmostApplication) {
    FakeDesktop desktop;
    desktop.app = std::make_shared<FakeApplication>();
    desktop.app->name = "Editor \"beta\"";
    desktop.app->bundle = bundle;
    desktop.list = std::vector<WindowElement>{titled(200, 0, "Other"), titled(100, 0, "Notes")};
    auto lines = runOnce(desktop);
    ASSERT_EQ(lines.size(), 1u);
    auto json = ordered_json::parse(lines[0]);
    EXPECT_EQ(json, (ordered_json{
                        {"name", "Editor \"beta\""}, {"path", bundle.path}, {"title", "Notes"}}));
    EXPECT_EQ(desktop.listAsked, 1);
}

TEST(Report, AnUnusableWindowListLeavesTheTitleEmpty) {
    std::vector<WindowList> lists{
        std::nullopt,                                                     // no list at all
        std::vector<WindowElement>{},                                     // an empty list
        std::vector<WindowElement>{titled(100, 0, "Doc"), std::nullopt}}; // one bad element
    for (const auto& list : lists) {
        FakeDesktop desktop;
        desktop.app = std::make_shared<FakeApplication>();
        desktop.app->name = "App";
        desktop.list = list;
        auto lines = runOnce(desktop);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], R"({"name":"App","path":"","title":""})");
        // Without records there is nothing to compare the process id with.
        EXPECT_EQ(desktop.app->pidAsked, 0);
    }
}

} // namespace
} // namespace focusline
