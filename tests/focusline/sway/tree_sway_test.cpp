#include "case_name.hpp"
#include "focus.hpp"
#include "text_file.hpp"
#include "tree_sway.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace focusline::sway {
namespace {

using nlohmann::json;
using testsupport::hex;

// Every view of the tree, front to back.
std::optional<std::vector<SwayView>> viewsOfText(std::string text) {
    auto tree = SwayTree::read(std::move(text));
    if (!tree) {
        return std::nullopt;
    }
    std::vector<SwayView> views;
    for (std::size_t i = 0; i < tree->size(); ++i) {
        views.push_back((*tree)[i]);
    }
    return views;
}

// The title the core's window scan finds for the front view's process, as focusline gives it.
std::string titleOfText(std::string text) {
    auto tree = SwayTree::read(std::move(text));
    if (!tree || tree->size() == 0) {
        return "(no tree)";
    }
    auto pid = processOf((*tree)[0]).value_or(-1);
    return pickTitle(pid, recordsOf(windowListOf(*tree, pid)));
}

std::vector<SwayView> viewsOfJson(const json& tree) {
    auto views = viewsOfText(tree.dump());
    EXPECT_TRUE(views.has_value());
    return views.value_or(std::vector<SwayView>{});
}

std::vector<std::string> titlesOf(const std::vector<SwayView>& views) {
    std::vector<std::string> titles;
    for (const auto& view : views) {
        titles.push_back(view.title.value_or("(none)"));
    }
    return titles;
}

json view(int id, const std::string& title, int pid = 100, bool visible = true) {
    return {{"id", id},
            {"type", "con"},
            {"name", title},
            {"pid", pid},
            {"app_id", "a"},
            {"visible", visible},
            {"focused", false},
            {"shell", "xdg_shell"},
            {"nodes", json::array()},
            {"floating_nodes", json::array()},
            {"focus", json::array()}};
}

json container(int id, json children, json focus, json floating = json::array()) {
    return {{"id", id},
            {"type", "con"},
            {"name", nullptr},
            {"nodes", std::move(children)},
            {"floating_nodes", std::move(floating)},
            {"focus", std::move(focus)}};
}

// A tree sway 1.7 gave: workspace 1 shown with an untitled view (focused), an XWayland view
// and a floating one; workspace 2 with one view; one in the scratchpad. All but the X view
// are one client's.
std::string sample() {
    std::ifstream in(GET_TREE_SAMPLE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ViewsOf, ARealTreeGivesItsViewsMostRecentlyFocusedFirst) {
    auto views = viewsOfText(sample());
    ASSERT_TRUE(views);
    EXPECT_EQ(titlesOf(*views),
              (std::vector<std::string>{"(none)", "X terminal", "Floating palette",
                                        "Other workspace", "Scratch notes"}));
    std::vector<bool> visible;
    for (const auto& v : *views) {
        visible.push_back(v.visible);
    }
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE((*views)[0].focused);
    EXPECT_EQ((*views)[0].name, "org.example.editor");
    EXPECT_EQ((*views)[1].name, "XTerm"); // its class: an XWayland view has no app_id
    EXPECT_NE((*views)[0].pid, (*views)[1].pid);
    EXPECT_EQ((*views)[0].pid, (*views)[2].pid);
}

// The core's window scan over that tree: the untitled focused view's process has a titled
// floating view on screen; its views elsewhere do not count.
TEST(ViewsOf, ARealTreeTitlesTheFocusedProcessByItsFirstViewOnScreen) {
    auto views = viewsOfText(sample());
    ASSERT_TRUE(views);
    ASSERT_TRUE(processOf(views->front()));
    EXPECT_EQ(titleOfText(sample()), "Floating palette");
}

TEST(ViewsOf, WalksDepthFirstInTheOrderOfEachFocusArray) {
    auto tree = container(1,
                          {container(2, {view(21, "a"), view(22, "b")}, {22, 21}),
                           container(3, {view(31, "c"), view(32, "d")}, {31, 32})},
                          {3, 2});
    EXPECT_EQ(titlesOf(viewsOfJson(tree)), (std::vector<std::string>{"c", "d", "b", "a"}));
}

TEST(ViewsOf, PutsTheFocusedViewFirstWhereverTheFocusArraysPlaceIt) {
    auto focused = view(22, "focused");
    focused["focused"] = true;
    auto tree =
        container(1, {container(2, {view(21, "a"), focused}, {21, 22}), view(3, "b")}, {2, 3});
    EXPECT_EQ(titlesOf(viewsOfJson(tree)), (std::vector<std::string>{"focused", "a", "b"}));
}

// A focused container (sway's "focus parent") hands the focus down its focus arrays to a view;
// a focused node with no view below it (an empty workspace) leaves every view unfocused.
TEST(ViewsOf, AFocusedContainerHandsTheFocusToTheViewLastFocusedInIt) {
    auto inner = container(3, {view(31, "c"), view(32, "d")}, {32, 31});
    auto outer = container(2, {view(21, "a"), inner}, {3, 21});
    outer["focused"] = true;
    auto views = viewsOfJson(container(1, {view(11, "elsewhere"), outer}, {11, 2}));
    EXPECT_EQ(titlesOf(views), (std::vector<std::string>{"d", "elsewhere", "c", "a"}));
    ASSERT_EQ(views.size(), 4u);
    EXPECT_TRUE(views[0].focused);
    EXPECT_FALSE(views[1].focused || views[2].focused || views[3].focused);

    auto empty = container(3, json::array(), json::array());
    empty["focused"] = true;
    auto none = viewsOfJson(container(1, {view(2, "a"), empty}, {3, 2}));
    EXPECT_EQ(titlesOf(none), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(none[0].focused);
}

// Children the focus array does not name follow, tiling then floating, in document order;
// names of no child and repeated names are passed over.
TEST(ViewsOf, WalksChildrenTheFocusArrayLeavesOutAfterTheOthers) {
    auto tree = container(1, {view(11, "tiled one"), view(12, "tiled two")}, {13, 99, 13, 12},
                          {view(13, "floating one"), view(14, "floating two")});
    EXPECT_EQ(titlesOf(viewsOfJson(tree)),
              (std::vector<std::string>{"floating one", "tiled two", "tiled one", "floating two"}));
}

// sway's ids are unique; a reply that repeats one is still walked one child per mention, in
// document order, and at the cost of a tree that size: a quarter of a million children named
// by one id and mentioned as often took minutes when each mention searched the ones before.
TEST(ViewsOf, ChildrenSharingAnIdAreTakenOnePerMentionInDocumentOrder) {
    auto tree = container(1, {view(7, "first"), view(8, "other"), view(7, "second")}, {7, 8, 7, 7});
    EXPECT_EQ(titlesOf(viewsOfJson(tree)), (std::vector<std::string>{"first", "other", "second"}));

    constexpr int many = 250000;
    std::string text = R"({"id":1,"nodes":[)";
    for (int i = 0; i < many; ++i) {
        text += std::string(i ? "," : "") + R"({"id":7,"pid":5,"name":"v)" + std::to_string(i) +
                R"("})";
    }
    text += R"(],"focus":[)";
    for (int i = 0; i < many; ++i) {
        text += i ? ",7" : "7";
    }
    text += "]}";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), static_cast<std::size_t>(many));
    EXPECT_EQ(views->front().title, "v0");
    EXPECT_EQ(views->back().title, "v" + std::to_string(many - 1));
}

TEST(ViewsOf, AChildWithoutAnIdIsWalkedAfterTheNamedOnes) {
    auto anonymous = view(0, "no id");
    anonymous.erase("id");
    auto tree = container(1, {anonymous, view(2, "named")}, {2});
    EXPECT_EQ(titlesOf(viewsOfJson(tree)), (std::vector<std::string>{"named", "no id"}));
}

TEST(ViewsOf, NamesANativeViewByItsAppIdAndAnXWaylandViewByItsClass) {
    auto native = view(2, "n");
    native["app_id"] = "org.example.native";
    native["window_properties"] = {{"class", "NotThis"}};
    auto x = view(3, "x");
    x["shell"] = "xwayland";
    x["app_id"] = nullptr;
    x["window_properties"] = {{"class", "XClass"}, {"instance", "xinstance"}};
    auto bare = view(4, "bare");
    bare["shell"] = "xwayland";
    bare.erase("window_properties");
    auto nameless = view(5, "nameless");
    nameless["app_id"] = nullptr;
    auto views = viewsOfJson(container(1, {native, x, bare, nameless}, {2, 3, 4, 5}));
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0].name, "org.example.native");
    EXPECT_EQ(views[1].name, "XClass");
    EXPECT_EQ(views[2].name, std::nullopt);
    EXPECT_EQ(views[3].name, std::nullopt);
}

TEST(ViewsOf, LeavesOutFactsOfTheWrongKind) {
    auto odd = view(2, "");
    odd["pid"] = "100";
    odd["name"] = 7;
    odd["visible"] = 1;
    odd["focused"] = "true";
    auto fraction = view(3, "t");
    fraction["pid"] = 100.5;
    auto views = viewsOfJson(container(1, {odd, fraction}, {2, 3}));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].pid, std::nullopt);
    EXPECT_EQ(views[0].title, std::nullopt);
    EXPECT_FALSE(views[0].visible);
    EXPECT_FALSE(views[0].focused);
    EXPECT_EQ(views[1].pid, std::nullopt);
}

// sway passes a client's bytes on as they are, ill-formed UTF-8 included.
TEST(ViewsOf, ReplacesIllFormedUtf8InTitlesAndNames) {
    std::string text = "{\"id\":1,\"nodes\":[{\"id\":2,\"pid\":5,\"name\":\"a\xff"
                       "b\",\"app_id\":\"c\xc3\"}],\"focus\":[2]}";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1u);
    EXPECT_EQ((*views)[0].title, "a\xef\xbf\xbd"
                                 "b");
    EXPECT_EQ((*views)[0].name, "c\xef\xbf\xbd");
}

TEST(ViewsOf, RefusesWhatIsNotOneJsonObject) {
    for (const std::string& text :
         std::vector<std::string>{"", "[]", "\"tree\"", "7", "{\"id\": 1", "{} {}", "{\"id\": 1}x",
                                  "{\"name\": \"unterminated}", std::string("{\"id\": 1}\0", 10),
                                  std::string("{\"id\":\0 1}", 10), std::string("\0{}", 3)}) {
        SCOPED_TRACE(hex(text));
        EXPECT_EQ(viewsOfText(text), std::nullopt);
    }
    EXPECT_EQ(viewsOfText("{}"), std::vector<SwayView>{});
}

// Members that are not a node's own: the same names inside other objects and arrays, or
// inside window_properties (but its class), describe no node.
TEST(ViewsOf, ReadsOnlyTheNodesOwnMembers) {
    auto text = R"({"id":1,"rect":{"pid":1,"name":"in rect","nodes":[{"pid":2}]},
        "marks":[{"pid":3}],"window_properties":{"pid":4,"nodes":[{"pid":5}]},
        "focus":[{"id":6}],"nodes":[{"id":7,"pid":8,"name":"the view","shell":"xwayland",
        "window_properties":{"title":"t","class":"First","class":"Second","nodes":[{"pid":9}]}}]})";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1u);
    EXPECT_EQ((*views)[0].title, "the view");
    EXPECT_EQ((*views)[0].name, "First");
}

// The first of each name counts, wherever the others are.
TEST(ViewsOf, TakesTheFirstOfMembersNamedTwice) {
    auto text = R"({"id":1,"nodes":[{"id":2,"pid":5,"name":"first","name":"second",
        "focused":true,"focused":false,"visible":false,"visible":true,"pid":6}],
        "focus":[2],"focus":[]})";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1u);
    EXPECT_EQ((*views)[0], (SwayView{5, std::nullopt, "first", false, true}));
}

// sway writes a node's focus array after its children; any order of the members walks the
// same.
TEST(ViewsOf, WalksTheSameWhateverTheOrderOfTheMembers) {
    auto orders = std::vector<std::string>{
        R"({"nodes":[{"id":2,"pid":1,"name":"a"},{"id":3,"pid":1,"name":"b"}],
            "floating_nodes":[{"id":4,"pid":1,"name":"c"}],"focus":[4,3],"id":1})",
        R"({"focus":[4,3],"floating_nodes":[{"id":4,"pid":1,"name":"c"}],
            "id":1,"nodes":[{"id":2,"pid":1,"name":"a"},{"name":"b","pid":1,"id":3}]})",
        R"({"floating_nodes":[{"pid":1,"name":"c","id":4}],"focus":[4,3],
            "nodes":[{"id":2,"pid":1,"name":"a"},{"id":3,"pid":1,"name":"b"}]})"};
    for (const auto& text : orders) {
        SCOPED_TRACE(text);
        auto views = viewsOfText(text);
        ASSERT_TRUE(views);
        EXPECT_EQ(titlesOf(*views), (std::vector<std::string>{"c", "b", "a"}));
    }
}

// What a client can put in a title (sway passes it on) or a peer anywhere: each string is read
// on its own, a bad escape as U+FFFD and a raw control character as itself, and the rest of
// the tree stands.
struct Hostile {
    const char* label;
    std::string json;     // the string's content between its quotation marks, as sent
    std::string expected; // the text read, UTF-8
};

void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.label;
}

const std::string replacement = "\xEF\xBF\xBD";

class HostileStrings : public testing::TestWithParam<Hostile> {};

// The string as a title, an app_id, an X class and a member name, each in a view of its own
// between views with plain values.
TEST_P(HostileStrings, CostOnlyThemselves) {
    const auto& sent = GetParam().json;
    const auto& expected = GetParam().expected;
    std::string text =
        R"({"id":1,"nodes":[)"
        R"({"id":2,"pid":10,"name":"Good","app_id":"good","visible":true,"focused":true},)"
        R"({"id":3,"pid":11,"name":")" +
        sent + R"(","app_id":")" + sent +
        R"("},{"id":4,"pid":12,"shell":"xwayland","window_properties":{"class":")" + sent +
        R"("},")" + sent +
        R"(":1,"name":"After"},{"id":5,"pid":13,"name":"Last"}],"focus":[2,3,4,5]})";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views) << hex(text);
    ASSERT_EQ(views->size(), 4u);
    EXPECT_EQ((*views)[0], (SwayView{10, "good", "Good", true, true}));
    EXPECT_EQ(hex((*views)[1].title.value_or("(none)")), hex(expected));
    EXPECT_EQ(hex((*views)[1].name.value_or("(none)")), hex(expected));
    EXPECT_EQ(hex((*views)[2].name.value_or("(none)")), hex(expected));
    EXPECT_EQ((*views)[2].title, "After");
    EXPECT_EQ((*views)[3].title, "Last");
    EXPECT_EQ(titleOfText(text), "Good");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileStrings,
    testing::Values(
        Hostile{"a lone high surrogate", R"(a\ud800b)", "a" + replacement + "b"},
        Hostile{"a lone low surrogate", R"(\udc00)", replacement},
        Hostile{"a high surrogate at the end", R"(x\uD800)", "x" + replacement},
        Hostile{"a high surrogate before another escape", R"(\ud800\u0041)", replacement + "A"},
        Hostile{"a high surrogate before a high one", R"(\ud800\ud800\udc00)",
                replacement + "\xF0\x90\x80\x80"},
        Hostile{"the halves the wrong way round", R"(\udc00\ud800)", replacement + replacement},
        Hostile{"a surrogate pair", R"(\ud83d\uDE00)", "\xF0\x9F\x98\x80"},
        Hostile{"an unknown escape", R"(\x41)", replacement + "41"},
        Hostile{"an escaped space", R"(a\ b)", "a" + replacement + "b"},
        Hostile{"a \\u cut short at the end", R"(ab\u12)", "ab" + replacement},
        Hostile{"a \\u cut short by text", R"(\u12G4)", replacement + "G4"},
        Hostile{"a \\u without digits", R"(\uZZ)", replacement + "ZZ"},
        Hostile{"a reverse solidus before a letter beyond ASCII", "\\\xC3\xA9",
                replacement + "\xC3\xA9"},
        Hostile{"every short escape", R"(\/\b\f\n\r\t\"\\)", "/\b\f\n\r\t\"\\"},
        Hostile{"escaped controls", R"(\u0000\u001f\u007F)", std::string("\0\x1f\x7f", 3)},
        Hostile{"raw control characters",
                "a\x01"
                "b\x1f\x7f",
                "a\x01"
                "b\x1f\x7f"},
        Hostile{"a raw tab, line feed and carriage return", "\t\n\r", "\t\n\r"},
        Hostile{"a raw NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
        Hostile{"ill-formed UTF-8 before a bad escape", "\xC3\\x", replacement + replacement},
        Hostile{"an encoded surrogate", "\xED\xA0\x80", replacement + replacement + replacement}),
    testsupport::LabelName{});

// A view's pid that is no process id (text, a fraction, beyond 32 bits) costs the path only:
// the view still names the application and gives its title, or one of its views with the same
// pid does; nothing of another pid does, nor a view whose pid is not even a number.
TEST(ViewsOf, AFocusedViewWithABadPidKeepsItsTitle) {
    for (const std::string pid : {R"("100")", "100.5", "1099511627776", "-2147483649", "null",
                                  "[100]", "{\"pid\":100}", "true"}) {
        SCOPED_TRACE(pid);
        auto titled = R"({"id":1,"nodes":[{"id":2,"pid":)" + pid +
                      R"(,"name":"Mine","app_id":"a","visible":true,"focused":true}]})";
        auto views = viewsOfText(titled);
        ASSERT_TRUE(views);
        ASSERT_EQ(views->size(), 1u);
        EXPECT_EQ(processOf((*views)[0]), std::nullopt);
        EXPECT_EQ((*views)[0].name, "a");
        EXPECT_EQ(titleOfText(titled), "Mine");
    }
    auto shared = R"({"id":1,"nodes":[
        {"id":2,"pid":1099511627776,"app_id":"a","visible":true,"focused":true},
        {"id":3,"pid":-1,"name":"Not the same pid","visible":true},
        {"id":4,"pid":0,"name":"Nor this","visible":true},
        {"id":5,"pid":1099511627776,"name":"Same pid","visible":true}],"focus":[2,3,4,5]})";
    EXPECT_EQ(titleOfText(shared), "Same pid");
    auto text = R"({"id":1,"nodes":[{"id":2,"pid":"x","app_id":"a","visible":true,"focused":true},
        {"id":3,"pid":"x","name":"Another view whose pid is the same text","visible":true},
        {"id":4,"pid":-1,"name":"No process","visible":true}],"focus":[2,3,4]})";
    EXPECT_EQ(titleOfText(text), "");
}

// The window list holds the one view that gives the title: the first visible one of the front
// view's process with a non-empty title, owned by the process the application reports.
TEST(WindowListOf, ListsTheFirstViewOfTheProcessThatGivesATitle) {
    auto text = R"({"id":1,"nodes":[
        {"id":2,"pid":100,"app_id":"app","visible":true,"focused":true},
        {"id":3,"pid":200,"name":"Another process","visible":true},
        {"id":4,"pid":100,"name":"Hidden","visible":false},
        {"id":5,"pid":100,"name":"","visible":true},
        {"id":6,"pid":100,"name":"Shown","visible":true},
        {"id":7,"pid":100,"name":"Behind","visible":true}],"focus":[2,3,4,5,6,7]})";
    auto tree = SwayTree::read(text);
    ASSERT_TRUE(tree);
    auto list = recordsOf(windowListOf(*tree, 100));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (WindowRecord{{std::string(ownerPidKey), Value(std::int64_t{100})},
                                     {std::string(layerKey), Value(std::int64_t{0})},
                                     {std::string(windowNameKey), Value(std::string("Shown"))}}));

    auto untitled = R"({"id":1,"nodes":[{"id":2,"pid":100,"visible":true,"focused":true},
        {"id":3,"pid":200,"name":"Another process","visible":true}]})";
    auto alone = SwayTree::read(untitled);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(windowListOf(*alone, 100).empty());
}

// The limits: a reply at each is read, one past it refused.
TEST(ViewsOf, ReadsATreeAtEachLimitAndRefusesOnePast) {
    auto views = [](std::size_t count) {
        std::string text = R"({"nodes":[)";
        for (std::size_t i = 0; i < count; ++i) {
            text += i == 0 ? R"({"pid":1,"focused":true})" : R"(,{"pid":1})";
        }
        return text + "]}";
    };
    auto many = viewsOfText(views(viewLimit));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), viewLimit);
    EXPECT_EQ(viewsOfText(views(viewLimit + 1)), std::nullopt);

    auto nested = [](std::size_t depth) {
        // The root object and depth - 1 arrays inside it.
        return R"({"id":1,"marks":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    EXPECT_EQ(viewsOfText(nested(depthLimit)), std::vector<SwayView>{});
    EXPECT_EQ(viewsOfText(nested(depthLimit + 1)), std::nullopt);

    auto mentions = [](std::size_t count) {
        std::string text = R"({"nodes":[{"id":1,"pid":1,"name":"v"}],"focus":[)";
        for (std::size_t i = 0; i < count; ++i) {
            text += i == 0 ? "1" : ",1";
        }
        return text + "]}";
    };
    EXPECT_EQ(titlesOf(viewsOfText(mentions(mentionLimit)).value_or(std::vector<SwayView>{})),
              std::vector<std::string>{"v"});
    EXPECT_EQ(viewsOfText(mentions(mentionLimit + 1)), std::nullopt);
}

// A title or app_id longer than the limit is read up to it, cut before the character the limit
// falls in; one at the limit is read whole.
TEST(ViewsOf, ReadsATextUpToTheLimitAndNeverHalfACharacter) {
    std::string accented = "a";
    while (accented.size() < textLimit + 10) {
        accented += "\xC3\xA9";
    }
    const std::string plain(textLimit, 'x');
    auto views = viewsOfText(R"({"nodes":[{"pid":1,"name":")" + accented + R"(","app_id":")" +
                             plain + R"("}]})");
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 1u);
    EXPECT_EQ((*views)[0].title, accented.substr(0, textLimit - 1));
    EXPECT_EQ((*views)[0].name, plain);
}

// Nodes without views below them are kept no longer than it takes to read them: a reply of
// nothing but millions of them (here eight MiB) still gives its one view.
TEST(ViewsOf, NodesWithoutViewsAreReadAndLetGo) {
    std::string text = R"({"id":1,"nodes":[)";
    while (text.size() < (std::size_t{8} << 20)) {
        text += "{},";
    }
    text += R"({"id":2,"pid":5,"name":"the one view","focused":true}],"floating_nodes":[)";
    for (int i = 0; i < 100000; ++i) {
        text += R"({"nodes":[{"nodes":[]}]},)";
    }
    text += R"({}]})";
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    EXPECT_EQ(titlesOf(*views), std::vector<std::string>{"the one view"});
    EXPECT_TRUE((*views)[0].focused);
}

// Far deeper than any real tree: parsed and walked without recursion, so the stack holds.
TEST(ViewsOf, SurvivesNestingAHundredThousandDeep) {
    constexpr int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += R"({"id":)" + std::to_string(i) + R"(,"focus":[],"nodes":[)";
    }
    text += R"({"id":-1,"pid":9,"name":"deep"})";
    for (int i = 0; i < depth; ++i) {
        text += "]}";
    }
    auto views = viewsOfText(text);
    ASSERT_TRUE(views);
    EXPECT_EQ(titlesOf(*views), std::vector<std::string>{"deep"});
}

TEST(ProcessOf, IsThePidWhenA32BitProcessIdHoldsIt) {
    EXPECT_EQ(processOf({1234, {}, {}, true, true}), 1234);
    EXPECT_EQ(processOf({std::int64_t{1} << 31, {}, {}, true, true}), std::nullopt);
    EXPECT_EQ(processOf({std::nullopt, {}, {}, true, true}), std::nullopt);
}

} // namespace
} // namespace focusline::sway
