/*
 * Runs a command-line program once per case and reports mismatches as non-fatal test failures, so
 * one bad case does not hide the later ones.
 */
#include "support/ProgramAnswers.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace testsupport {

void ExpectProgramAnswers(const std::string& program, const std::string& helpText,
                          const std::vector<ProgramCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(program + " " + testing::PrintToString(c.args));
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        RunOptions run;
        run.out = &out;
        run.err = &err;
        // RunWith fills out and err through the pointers in run, so it has to come before the
        // comparisons.
        EXPECT_EQ(RunWith(argv, run), c.status) << err;
        EXPECT_EQ(out, c.out ? *c.out : helpText);
        if (!c.err.empty())
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

}  // namespace testsupport
