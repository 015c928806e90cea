#include "focus.hpp"
#include "tree_sway.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace focusline::sway {
namespace {

using nlohmann::json;

std::optional<std::vector<SwayView>> viewsOfText(std::string text) {
    return viewsOf(text);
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
    auto pid = processOf(views->front());
    ASSERT_TRUE(pid);
    EXPECT_EQ(pickTitle(*pid, recordsOf(windowListOf(*views))), "Floating palette");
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
    for (const std::string& text : std::vector<std::string>{
             "", "[]", "\"tree\"", "{\"id\": 1", "{} {}", "{\"id\": 1}x",
             std::string("{\"name\": \"a\0b\"}", 16), "{\"a\": \"\\ud800\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(viewsOfText(text), std::nullopt);
    }
    EXPECT_EQ(viewsOfText("{}"), std::vector<SwayView>{});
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

TEST(WindowListOf, ListsTheVisibleViewsOnLayerZeroWithWhatTheyHave) {
    std::vector<SwayView> views(3);
    views[0] = {100, "app", "Shown", true, true};
    views[1] = {100, "app", "Hidden", false, false};
    views[2] = {std::nullopt, std::nullopt, std::nullopt, true, false};
    auto list = recordsOf(windowListOf(views));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (WindowRecord{{std::string(ownerPidKey), Value(std::int64_t{100})},
                                     {std::string(layerKey), Value(std::int64_t{0})},
                                     {std::string(windowNameKey), Value(std::string("Shown"))}}));
    EXPECT_EQ(list[1], (WindowRecord{{std::string(layerKey), Value(std::int64_t{0})}}));
}

TEST(ProcessOf, IsThePidWhenA32BitProcessIdHoldsIt) {
    EXPECT_EQ(processOf({1234, {}, {}, true, true}), 1234);
    EXPECT_EQ(processOf({std::int64_t{1} << 31, {}, {}, true, true}), std::nullopt);
    EXPECT_EQ(processOf({std::nullopt, {}, {}, true, true}), std::nullopt);
}

} // namespace
} // namespace focusline::sway
