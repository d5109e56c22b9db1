/*
 * Checks how script text becomes steps, without running any. ParseScript turns each non-empty line
 * into a verb, its arguments and its line number, or gives an error that names the line. The verb
 * table returned by ScriptVerbs is the common reference: the parser's argument counts and the
 * README's list of actions are both compared with it, so an action added to the table must be
 * documented too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "desktop/Script.h"
#include "desktop/ScriptVerb.h"
#include "support/TestSupport.h"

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
    // Asserted before the steps are indexed, because a failed parse may leave too few of them.
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.steps.size(), 6u);
    EXPECT_EQ(r.steps[0].verb, "wait shown");
    EXPECT_EQ(r.steps[0].line, 2);
    EXPECT_EQ(r.steps[0].args, (std::vector<std::string>{"MainScene/Canvas/HomeScreenPanel", "5"}));
    EXPECT_EQ(r.steps[1].args[0], "MainScene/Canvas/Pop up/Retry");
    EXPECT_EQ(r.steps[1].line, 4);
    // The quotes and the backslash are unescaped, and the carriage return of that line's Windows
    // ending does not end up in the argument.
    EXPECT_EQ(r.steps[2].args[1], "a \"quoted\" \\ text");
    EXPECT_EQ(r.steps[3].verb, "expect text");
    EXPECT_EQ(r.steps[4].verb, "target found");
    // Both words belong to the verb, so nothing is left over as an argument.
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
        {"key Hyper+Q", "line 1: unknown key \"Hyper+Q\""},
        {"key Shift+", "unknown key"},
        {"key", "wrong number of arguments"},
        {"resize 0 600", "resize needs a width and a height"},
        {"resize 800 tall", "resize needs a width and a height"},
        {"tab to a many", "the most presses must be a whole number"},
        // A two-word action quoted into one word names no action (its arguments would start past
        // the end of the line).
        {"\"expect shown\"\n", "line 1: unknown action"},
        {"\"wait shown\" a 5", "line 1: unknown action"},
        {"frames 1\n\"target found\"", "line 2: unknown action"},
    };
    for (const auto& c : cases) {
        auto r = ParseScript(c.source);
        EXPECT_FALSE(r.ok()) << c.source;
        EXPECT_NE(r.error.find(c.fragment), std::string::npos) << c.source << " -> " << r.error;
    }
}

// The parser checks every action's argument count from the one verb table, and every parsed step
// carries the table entry the runner runs.
TEST(ScriptParse, EveryActionOfTheTableIsParsedWithItsArgumentCounts) {
    // Taken by reference on purpose: the address of this entry is compared with the step's action
    // pointer below, and a copy would have another address.
    for (const ScriptVerb& verb : ScriptVerbs()) {
        SCOPED_TRACE(std::string(verb.name));
        // Arguments that pass every check: numbers, and "on" / "portrait" / a colour where a
        // choice is asked.
        auto line = [&](int count) {
            // For toggle with a count of 2 this gives "toggle 1 on": the first argument is a plain
            // 1, the second has to be a valid choice.
            std::string text(verb.name);
            for (int i = 0; i < count; ++i) {
                if (verb.name == "toggle" && i == 1)
                    text += " on";
                else if (verb.name == "orientation")
                    text += " portrait";
                else if (verb.name == "expect colour" && i == 1)
                    text += " F2A900";
                else
                    text += " 1";
            }
            return text;
        };
        auto ok = ParseScript(line(verb.maxArgs));
        ASSERT_TRUE(ok.ok()) << ok.error;
        ASSERT_EQ(ok.steps.size(), 1u);
        EXPECT_EQ(ok.steps[0].verb, verb.name);
        EXPECT_EQ(ok.steps[0].action, &verb);
        EXPECT_TRUE(ParseScript(line(verb.minArgs)).ok());
        // One argument too many must be reported as a wrong count.
        auto over = ParseScript(line(verb.maxArgs + 1));
        EXPECT_NE(over.error.find("wrong number of arguments for '" + std::string(verb.name) + "'"),
                  std::string::npos)
            << over.error;
        // An action that can stand without arguments has no shorter form to try.
        if (verb.minArgs > 0) {
            EXPECT_FALSE(ParseScript(line(verb.minArgs - 1)).ok());
        }
    }
}

// The README's table of actions names exactly the actions of the verb table.
TEST(ScriptParse, TheReadmeListsEveryActionOfTheTable) {
    std::istringstream readme(testsupport::ReadFile(testsupport::SourceDir() / "README.md"));
    std::set<std::string> documented;
    bool inSection = false;
    for (std::string row; std::getline(readme, row);) {
        // Every second-level heading decides anew, so tables in other sections of the README are
        // not read.
        if (row.rfind("## ", 0) == 0) inSection = row == "## Headless scripts";
        if (!inSection || row.rfind("| `", 0) != 0) continue;
        // Cuts out the first column. The search starts at 2 to get past the bar that opens the
        // row.
        const std::string first = row.substr(0, row.find(" |", 2));
        // Each `...` of the first column is one form: its leading lower-case words are the name.
        for (std::size_t at = first.find('`'); at != std::string::npos; at = first.find('`', at + 1)) {
            const std::size_t end = first.find('`', at + 1);
            std::istringstream form(first.substr(at + 1, end - at - 1));
            std::string name;
            for (std::string word; form >> word;) {
                bool plain =
                    std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::islower(c); });
                // Stops at the first word that is not purely lower-case letters, so a form such as
                // "wait shown PATH" would yield "wait shown".
                if (!plain) break;
                name += (name.empty() ? "" : " ") + word;
            }
            documented.insert(name);
            // Moves on to the closing backtick, so the next search finds the opening one of the
            // following form.
            at = end;
        }
    }
    std::set<std::string> table;
    for (const ScriptVerb& verb : ScriptVerbs()) table.insert(std::string(verb.name));
    // Comparing whole sets catches both an action missing from the README and a documented one
    // that is not in the table.
    EXPECT_EQ(documented, table);
}

}  // namespace
