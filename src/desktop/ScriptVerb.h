#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/Driver.h"

class ScriptRunner;

// One action of the headless script language: how it is written, how many arguments it takes,
// what its arguments must look like, and what it does. The parser and the runner share the one
// table (ScriptVerbs), so an action is named, checked and run in one place.
struct ScriptVerb {
    std::string_view name;  // one or two words: "click", "wait shown"
    int minArgs = 0;        // arguments after the name
    int maxArgs = 0;
    // Why the arguments cannot be used ("frames needs a number"), or empty; the count is checked
    // before. Null when any arguments of the right count do.
    std::string (*check)(const std::vector<std::string>& args) = nullptr;
    // Runs the step; sets `quit` to end the script with success.
    DriverResult (*run)(ScriptRunner& runner, const std::vector<std::string>& args, bool& quit) = nullptr;

    // How many words of a line the name takes.
    int Words() const;
};

// Every action of the language.
const std::vector<ScriptVerb>& ScriptVerbs();
// The action a line's words start with (a two-word name is tried when one word names none), or
// null.
const ScriptVerb* FindScriptVerb(const std::vector<std::string>& words);
// The action named exactly `name`, or null.
const ScriptVerb* FindScriptVerbNamed(std::string_view name);
