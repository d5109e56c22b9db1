#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One run of a program, as a user or CI runs it: its arguments and what it must answer.
struct ProgramCase {
    std::vector<std::string> args;
    int status = 0;
    std::optional<std::string> out;  // all of standard output; none: the program's help text
    std::string err;                 // a part of standard error; empty: nothing there at all
};

// Runs `program` with each case's arguments and checks its status, standard output (the help
// text when the case names none) and standard error; a failure names the case's arguments.
void ExpectProgramAnswers(const std::string& program, const std::string& helpText,
                          const std::vector<ProgramCase>& cases);

}  // namespace testsupport
