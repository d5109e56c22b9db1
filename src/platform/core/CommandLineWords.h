#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Result.h"

// What the command lines of every program share, written once so each program's parser reads
// only its own options:
//  - --help (-h) and --version (-V) may stand anywhere on the line and win over what else it asks;
//  - an option with a value is spelt "--name value" or "--name=value", and an empty value is a
//    mistake naming the option;
//  - before it runs, a program answers help and its version on standard output with status 0, and
//    a mistake on standard error, with how to get help, with status 2.
//
//   CommandLineWords words;
//   for (std::size_t i = 0; i < args.size(); ++i) {
//       if (words.Take(args[i])) continue;
//       const OptionWord option = OptionWord::Of(args[i]);
//       if (option.name == "--root") {
//           auto value = option.Value(args, i);
//           if (!value) return Fail(value.ErrorText());
//           root = value.Value();
//       } else ...
//   }
//   if (words.Settle(line)) return line;   // help or version asked: before any other check
//
// A program's parsed line is a struct with `action` (an enum with members Help, Version and
// Error) and `error`.
struct CommandLineWords {
    bool help = false;
    bool version = false;
    // True (and recorded) when `arg` is --help, -h, --version or -V.
    bool Take(std::string_view arg);
    // Sets `line.action` to Help or Version when one was asked (help first); false when neither.
    template <class Line>
    bool Settle(Line& line) const {
        if (!help && !version) return false;
        line.action = help ? Line::Action::Help : Line::Action::Version;
        return true;
    }
};

// A parsed line that refuses to run, saying why.
template <class Line>
Line Refused(std::string why) {
    Line line;
    line.action = Line::Action::Error;
    line.error = std::move(why);
    return line;
}

// One word of the line read as an option.
struct OptionWord {
    std::string name;          // "--name" (the whole word when it carries no "=value")
    std::string value;         // what follows the first '=' of a "--name=value" word
    bool inlineValue = false;  // it was "--name=value"

    static OptionWord Of(const std::string& arg);
    // Whether the word looks like an option (starts with '-' and is not "-" alone).
    bool IsOption() const { return name.size() > 1 && name[0] == '-'; }
    // The option's value: the inline one, else the next word of `args` (then `i`, the index of this
    // word, moves past it). A mistake naming the option when there is none or it is empty.
    Result<std::string> Value(const std::vector<std::string>& args, std::size_t& i) const;
};

// "PROGRAM 1.5.4\n": what --version prints.
std::string VersionLine(std::string_view program);
// Writes `text` (help or version) to `out`; the exit status, 0.
int AnswerAsked(std::ostream& out, std::string_view text);
// Writes "PROGRAM: ERROR", then `usage` (lines ending in '\n', may be empty), then how to get help,
// to `err`; the exit status, 2.
int AnswerMistake(std::ostream& err, std::string_view program, std::string_view error,
                  std::string_view usage = {});
