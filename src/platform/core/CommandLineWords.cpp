/*
 * Splits option words into name and value, and writes the replies that stand in for a normal run,
 * returning the exit status for the caller to use.
 */
#include "core/CommandLineWords.h"

bool CommandLineWords::Take(std::string_view arg) {
    if (arg == "--help" || arg == "-h") {
        help = true;
        return true;
    }
    if (arg == "--version" || arg == "-V") {
        version = true;
        return true;
    }
    return false;
}

OptionWord OptionWord::Of(const std::string& arg) {
    OptionWord w;
    w.name = arg;
    // rfind at 0 is a prefix test. Only the first '=' splits: "--root=a=b" gives "--root" and
    // "a=b", while "-r=a" stays whole.
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        w.name = arg.substr(0, eq);
        w.value = arg.substr(eq + 1);
        w.inlineValue = true;
    }
    return w;
}

Result<std::string> OptionWord::Value(const std::vector<std::string>& args, std::size_t& i) const {
    std::string v = value;
    if (!inlineValue) {
        if (i + 1 >= args.size()) return Fail("option '" + name + "' needs a value");
        // Moving i makes the caller's loop skip this word, which is taken as the value even when
        // it starts with '-'.
        v = args[++i];
    }
    // Catches "--name=" as well as an empty next word.
    if (v.empty()) return Fail("option '" + name + "' needs a value");
    return v;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + FIXLANE_APP_VERSION + "\n";
}

int AnswerAsked(std::ostream& out, std::string_view text) {
    out << text;
    out.flush();
    return 0;
}

int AnswerMistake(std::ostream& err, std::string_view program, std::string_view error,
                  std::string_view usage) {
    err << program << ": " << error << "\n"
        << usage << "Try '" << program << " --help' for more information.\n";
    err.flush();
    return 2;
}
