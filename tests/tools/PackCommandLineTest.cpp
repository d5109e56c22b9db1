/*
 * Checks the packer's command line at two levels: the result of Parse inside the test process, and
 * the answers of the built program when it is run with arguments. The second level also covers
 * what Parse cannot show, the exit status and the stream on which a text appears.
 */
#include "tools/pack/PackCommandLine.h"

#include <gtest/gtest.h>

#include "support/ProgramAnswers.h"
#include "support/TestSupport.h"

namespace {

TEST(PackCommandLine, OptionsOperandsAndErrors) {
    using A = PackCommandLine::Action;
    // The error is a fragment that may stand anywhere in the message. Some rows fix precedence: -h
    // gives help even though OUT_ROOT is absent, and check needs one operand where packing needs
    // two.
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
    // The -v before the double dash is still an option, while -src after it is taken as the source
    // directory despite its leading dash.
    const auto cl = PackCommandLine::Parse({"-v", "--", "-src", "root"});
    EXPECT_EQ(cl.source, "-src");
    EXPECT_EQ(cl.out, "root");
    EXPECT_TRUE(cl.verbose);
}

TEST(PackCommandLine, TheProgramAnswersHelpAndVersionOnStdout) {
    // Each row gives arguments, exit status, standard output and standard error. A usage error
    // ends with status 2 and leaves standard output empty. The version macro must expand to a
    // string literal, because it is joined to its neighbours at compile time.
    testsupport::ExpectProgramAnswers((testsupport::BinaryDir() / "tools" / "fixlane-pack").string(),
                                      PackCommandLine::HelpText(),
                                      {
                                          {{"--help"}, 0, std::nullopt, ""},
                                          {{"--version"}, 0, "fixlane-pack " FIXLANE_APP_VERSION "\n", ""},
                                          {{"--frobnicate", "a", "b"},
                                           2,
                                           "",
                                           "fixlane-pack: unknown option '--frobnicate'\nusage: fixlane-pack "
                                           "[OPTION]... SOURCE_DIR OUT_ROOT\n"},
                                      });
}

}  // namespace
