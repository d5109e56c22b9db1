/*
 * Turns the arguments of the pack tool into one PackCommandLine value and holds its help and
 * version texts. Parse first sorts each argument into option or operand, and judges the operands
 * once all have been seen, so options may stand before, between or after them. The first thing
 * found wrong is returned at once as a refusal.
 */
#include "tools/pack/PackCommandLine.h"

#include "core/CommandLineWords.h"

namespace {

const auto Refuse = Refused<PackCommandLine>;

}  // namespace

PackCommandLine PackCommandLine::Parse(const std::vector<std::string>& args) {
    PackCommandLine c;
    CommandLineWords words;
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (const std::string& arg : args) {
        // An empty argument and a lone "-" count as operands. After "--" everything does: "-- -src
        // out" gives the operands "-src" and "out".
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (words.Take(arg)) {
        } else if (arg == "--verbose" || arg == "-v") {
            c.verbose = true;
        } else if (arg == "--quiet" || arg == "-q") {
            c.quiet = true;
        } else {
            return Refuse("unknown option '" + arg + "'");
        }
    }
    // Comes before the operand checks, so when it returns true the number of operands does not
    // matter.
    if (words.Settle(c)) return c;
    if (c.verbose && c.quiet) return Refuse("--verbose and --quiet cannot be used together");
    // "check out" checks the folder "out"; to pack from a folder named check, write "./check out".
    if (operands.size() == 2 && operands[0] == "check") {
        c.action = Action::Check;
        c.source = operands[1];
        return c;
    }
    if (operands.size() < 2) return Refuse("needs SOURCE_DIR and OUT_ROOT");
    // With "check a b" this names "b".
    if (operands.size() > 2) return Refuse("unexpected argument '" + operands[2] + "'");
    c.source = operands[0];
    c.out = operands[1];
    return c;
}

std::string PackCommandLine::HelpText() {
    return "Usage: fixlane-pack [OPTION]... SOURCE_DIR OUT_ROOT\n"
           "       fixlane-pack [OPTION]... check SOURCE_DIR\n"
           "Builds a content service root in OUT_ROOT from the content sources in SOURCE_DIR:\n"
           "the catalogue, its pictures, version files, packages, the language file and clips.\n"
           "Files that did not change are left as they are; files no source makes any more are removed.\n"
           "The sources are checked first; 'check' only reports every problem they have.\n"
           "\n"
           "  -v, --verbose    log debug lines too\n"
           "  -q, --quiet      report errors only\n"
           "  -h, --help       show this help and exit\n"
           "  -V, --version    show the version and exit\n"
           "\n"
           "Exit status: 0 when the root was written (or the check found nothing), 1 when a source\n"
           "is wrong (each problem is reported with its file, and the root is left as it was), 2 for\n"
           "a wrong command line.\n";
}

std::string PackCommandLine::VersionText() {
    return VersionLine("fixlane-pack");
}
