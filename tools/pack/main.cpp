// fixlane-pack SOURCE_DIR OUT_ROOT: builds a content service root from content sources, after
// checking them. fixlane-pack check SOURCE_DIR: reports every problem of the sources.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/CommandLineWords.h"
#include "core/Logger.h"
#include "tools/pack/ContentPacker.h"
#include "tools/pack/PackCommandLine.h"

namespace {

// Prints every problem; true when there was none.
bool Checked(const char* source) {
    const auto problems = ContentPacker::Check(source);
    // Problems go to stderr whatever the quiet option says; quiet only drops warnings and the
    // success lines in main.
    for (const PackError& p : problems) std::fprintf(stderr, "fixlane-pack: %s\n", p.Text().c_str());
    // The total follows the list, so it ends the output: one problem gives "1 problem in SOURCE",
    // three give "3 problems in SOURCE".
    if (!problems.empty())
        std::fprintf(stderr, "fixlane-pack: %zu problem%s in %s\n", problems.size(),
                     problems.size() == 1 ? "" : "s", source);
    return problems.empty();
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0], so a run without arguments hands the parser an empty list.
    const PackCommandLine cl = PackCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    // Help, version and mistakes return from here, before the log level is set or a source is
    // checked.
    switch (cl.action) {
        case PackCommandLine::Action::Help:
            return AnswerAsked(std::cout, PackCommandLine::HelpText());
        case PackCommandLine::Action::Version:
            return AnswerAsked(std::cout, PackCommandLine::VersionText());
        case PackCommandLine::Action::Error:
            return AnswerMistake(std::cerr, "fixlane-pack", cl.error,
                                 "usage: fixlane-pack [OPTION]... SOURCE_DIR OUT_ROOT\n"
                                 "       fixlane-pack [OPTION]... check SOURCE_DIR\n");
        case PackCommandLine::Action::Check:
        case PackCommandLine::Action::Pack:
            break;
    }
    // Set before the check and the pack so it covers both; verbose is tested first and wins if
    // quiet is set too.
    Logger::SetLevel(cl.verbose ? LogLevel::Debug : cl.quiet ? LogLevel::Error : LogLevel::Info);
    if (cl.action == PackCommandLine::Action::Check) {
        if (!Checked(cl.source.c_str())) return 1;
        if (!cl.quiet) std::printf("fixlane-pack: %s has no problems\n", cl.source.c_str());
        return 0;
    }
    // Any problem ends the run with status 1 before Pack is called with the output root.
    if (!Checked(cl.source.c_str())) return 1;
    ContentPacker packer;
    auto result = packer.Pack(cl.source, cl.out);
    // Printed before the result is tested, so a failed pack still shows its warnings.
    if (!cl.quiet)
        for (const auto& w : result.warnings) std::fprintf(stderr, "fixlane-pack: warning: %s\n", w.c_str());
    if (!result.ok) {
        std::fprintf(stderr, "fixlane-pack: %s\n", result.error.Text().c_str());
        return 1;
    }
    if (!cl.quiet)
        std::printf("fixlane-pack: %zu written, %zu unchanged, %zu removed in %s\n", result.stats.written,
                    result.stats.unchanged, result.stats.removed, cl.out.c_str());
    return 0;
}
