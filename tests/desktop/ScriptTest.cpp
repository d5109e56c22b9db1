#include <gtest/gtest.h>

#include "desktop/Script.h"

namespace {

TEST(ScriptParse, StepsWithQuotesCommentsAndLineNumbers) {
    auto r = ParseScript(
        "# start\n"
        "wait shown MainScene/Canvas/HomeScreenPanel 5\n"
        "\n"
        "click \"MainScene/Canvas/Pop up/Retry\"  # comment after\n"
        "type MainScene/Form/Email \"a \\\"quoted\\\" \\\\ text\"\r\n"
        "expect text MainScene/Title \"Fixlane Version 1.5.4\"\n"
        "target found\n"
        "quit");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.steps.size(), 6u);
    EXPECT_EQ(r.steps[0].verb, "wait shown");
    EXPECT_EQ(r.steps[0].line, 2);
    EXPECT_EQ(r.steps[0].args, (std::vector<std::string>{"MainScene/Canvas/HomeScreenPanel", "5"}));
    EXPECT_EQ(r.steps[1].args[0], "MainScene/Canvas/Pop up/Retry");
    EXPECT_EQ(r.steps[1].line, 4);
    EXPECT_EQ(r.steps[2].args[1], "a \"quoted\" \\ text");
    EXPECT_EQ(r.steps[3].verb, "expect text");
    EXPECT_EQ(r.steps[4].verb, "target found");
    EXPECT_TRUE(r.steps[4].args.empty());
    EXPECT_EQ(r.steps[5].verb, "quit");
}

TEST(ScriptParse, MalformedLinesNameTheirLine) {
    struct Case {
        const char* source;
        const char* fragment;
    };
    const Case cases[] = {
        {"click a\njump b", "line 2: unknown action"},
        {"click", "line 1: wrong number of arguments"},
        {"frames many", "line 1: frames needs a number"},
        {"toggle a maybe", "toggle needs on or off"},
        {"type a \"open", "unterminated quote"},
        {"accel 0 0", "wrong number of arguments"},
        {"orientation sideways", "portrait or landscape"},
        {"wait shown a soon", "time-out must be a number"},
    };
    for (const auto& c : cases) {
        auto r = ParseScript(c.source);
        EXPECT_FALSE(r.ok()) << c.source;
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.source << " -> " << r.error;
    }
}

}  // namespace
