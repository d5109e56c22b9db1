#include "tools/pack/PackCommandLine.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

TEST(PackCommandLine, OptionsOperandsAndErrors) {
    using A = PackCommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        const char* error;
    } cases[] = {
        {{"src", "root"}, A::Pack, ""},
        {{"--help"}, A::Help, ""},
        {{"src", "-h"}, A::Help, ""},
        {{"--version"}, A::Version, ""},
        {{"src", "root", "--verbose"}, A::Pack, ""},
        {{"-q", "src", "root"}, A::Pack, ""},
        {{"--frobnicate", "src", "root"}, A::Error, "unknown option '--frobnicate'"},
        {{"src"}, A::Error, "needs SOURCE_DIR and OUT_ROOT"},
        {{}, A::Error, "needs SOURCE_DIR and OUT_ROOT"},
        {{"src", "root", "more"}, A::Error, "unexpected argument 'more'"},
        {{"-v", "-q", "src", "root"}, A::Error, "cannot be used together"},
        {{"--", "-src", "root"}, A::Pack, ""},
        {{"check", "src"}, A::Check, ""},
        {{"-q", "check", "src"}, A::Check, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto cl = PackCommandLine::Parse(c.args);
        EXPECT_EQ(cl.action, c.action) << cl.error;
        EXPECT_NE(cl.error.find(c.error), std::string::npos) << cl.error;
    }
    const auto cl = PackCommandLine::Parse({"-v", "--", "-src", "root"});
    EXPECT_EQ(cl.source, "-src");
    EXPECT_EQ(cl.out, "root");
    EXPECT_TRUE(cl.verbose);
}

TEST(PackCommandLine, TheProgramAnswersHelpAndVersionOnStdout) {
    const std::string pack = (testsupport::BinaryDir() / "tools" / "fixlane-pack").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // all of stdout
        const char* err;  // a part of stderr
    } cases[] = {
        {{"--help"}, 0, nullptr, ""},
        {{"--version"}, 0, "fixlane-pack " FIXLANE_APP_VERSION "\n", ""},
        {{"--frobnicate", "a", "b"}, 2, "", "fixlane-pack: unknown option '--frobnicate'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> argv{pack};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        testsupport::RunOptions run;
        run.out = &out;
        run.err = &err;
        EXPECT_EQ(testsupport::RunWith(argv, run), c.status);
        EXPECT_EQ(out, c.out ? c.out : PackCommandLine::HelpText());
        if (*c.err)
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

}  // namespace
