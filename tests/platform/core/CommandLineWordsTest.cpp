/*
 * Checks the small pieces a command line parser is built from: picking out the help and version
 * words, splitting an option from its value, and the texts and exit codes for answers given before
 * a program runs. The tests feed words one at a time, as a parser's loop would, and look at what
 * was taken and where the index ended up.
 */
#include "core/CommandLineWords.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(CommandLineWords, HelpAndVersionAreTakenWhereverTheyStandAndNothingElseIs) {
    struct Case {
        std::vector<std::string> args;
        bool help, version;
        std::vector<std::string> left;  // the words not taken
    };
    // A word must match as a whole. "-hV" is not split into two short options, and "--version=1"
    // is not read as "--version".
    const Case cases[] = {
        {{"--help"}, true, false, {}},
        {{"-h", "--root", "r"}, true, false, {"--root", "r"}},
        {{"--root", "r", "-V"}, false, true, {"--root", "r"}},
        {{"--version", "--help"}, true, true, {}},
        {{"--helpme", "-hV", "help", "--version=1"},
         false,
         false,
         {"--helpme", "-hV", "help", "--version=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CommandLineWords words;
        std::vector<std::string> left;
        // Take reports whether it used the word, so the caller keeps the others, in their order,
        // for its own parsing.
        for (const auto& a : c.args)
            if (!words.Take(a)) left.push_back(a);
        EXPECT_EQ(words.help, c.help);
        EXPECT_EQ(words.version, c.version);
        EXPECT_EQ(left, c.left);
    }
}

TEST(CommandLineWords, AnOptionsValueIsInlineOrTheNextWordAndNeverEmpty) {
    struct Case {
        std::vector<std::string> args;  // the option is args[0]
        const char* name;
        const char* value;  // null: a mistake
        std::size_t next;   // the index after the value
    };
    const Case cases[] = {
        {{"--root", "r", "x"}, "--root", "r", 1},
        {{"--root=r=s", "x"}, "--root", "r=s", 0},
        {{"--root="}, "--root", nullptr, 0},
        {{"--root"}, "--root", nullptr, 0},
        {{"--root", ""}, "--root", nullptr, 1},
        {{"-p=1"}, "-p=1", "1", 1},  // only "--" words carry a value after '='
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const OptionWord w = OptionWord::Of(c.args[0]);
        EXPECT_EQ(w.name, c.name);
        EXPECT_TRUE(w.IsOption());
        std::vector<std::string> args = c.args;
        // For this option the value comes from the following word, which the row above does not
        // list, so it is added here.
        if (std::string(c.name) == "-p=1") args.push_back("1");
        std::size_t i = 0;
        auto value = w.Value(args, i);
        if (c.value) {
            ASSERT_TRUE(value) << value.ErrorText();
            EXPECT_EQ(value.Value(), c.value);
            // The index ends on the last word used: 1 when the next word was taken as the value, 0
            // when the value was inline. A loop's own increment then moves on to the first unread
            // word.
            EXPECT_EQ(i, c.next);
        } else {
            ASSERT_FALSE(value);
            // The name can be fixed in the text because the failing cases all use --root.
            EXPECT_EQ(value.ErrorText(), "option '--root' needs a value");
        }
    }
    EXPECT_FALSE(OptionWord::Of("-").IsOption());
    EXPECT_FALSE(OptionWord::Of("root").IsOption());
}

TEST(CommandLineWords, TheAnswersBeforeRunning) {
    std::ostringstream out, err;
    // An answer that was asked for ends with exit code 0, a mistake with 2.
    EXPECT_EQ(AnswerAsked(out, VersionLine("fixlane-pack")), 0);
    EXPECT_EQ(out.str(), "fixlane-pack " FIXLANE_APP_VERSION "\n");
    EXPECT_EQ(AnswerMistake(err, "fixlane", "unknown option '--x'", "usage: fixlane [OPTION]...\n"), 2);
    EXPECT_EQ(err.str(),
              "fixlane: unknown option '--x'\nusage: fixlane [OPTION]...\nTry 'fixlane --help' for more "
              "information.\n");
}

}  // namespace
