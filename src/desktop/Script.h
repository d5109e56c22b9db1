#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The headless script language: one action a line, '#' starts a comment, arguments separated by
// spaces, double quotes around an argument that holds spaces (\" and \\ inside quotes).
//
//   wait shown PATH [TIMEOUT]     run frames until PATH is shown (default time-out 10 s)
//   wait hidden PATH [TIMEOUT]    run frames until PATH is hidden or gone
//   click PATH                    click the button or toggle at PATH as a user would
//   hover PATH                    move the pointer (no button held) over PATH
//   type PATH TEXT                replace the text of the input field at PATH by typing TEXT,
//                                 then end the edit
//   endedit PATH                  end editing of the input field at PATH
//   toggle PATH on|off            set the toggle at PATH
//   expect text PATH TEXT         the text shown at PATH is exactly TEXT
//   expect shown PATH             PATH is shown (active in the hierarchy)
//   expect hidden PATH            PATH is hidden or absent
//   frames N                      run N frames
//   seconds S                     let S seconds pass
//   accel X Y Z                   set the device's acceleration (in g)
//   target found|lost [NAME]      the AR tracker finds or loses its target
//   key KEY                       press a key as in the window ("Escape", "Shift+Tab", "Ctrl+Q")
//   tab to PATH [MOST]            press Tab until PATH has the keyboard focus
//   expect focus PATH             PATH has the keyboard focus, its ring showing
//   orientation portrait|landscape
//   resize WIDTH HEIGHT           resize the window (headless, the surface), as a user would
//   screenshot FILE               save what is shown as a PNG (relative to --screenshot-dir)
//   quit                          stop here with success
//
// PATH is the scene name, then object names, separated by '/': "MainScene/Canvas/HomeScreenPanel".
// The actions, their arguments and what they do are one table, ScriptVerbs (ScriptVerb.h), which
// both the parser and the runner use.
struct ScriptVerb;

struct ScriptStep {
    int line = 0;
    std::string text;                    // the line as written, for messages
    std::string verb;                    // "wait shown", "click", "expect text", ...
    std::vector<std::string> args;       // the remaining arguments
    const ScriptVerb* action = nullptr;  // the table's entry for `verb`
};

struct ScriptParseResult {
    std::vector<ScriptStep> steps;
    std::string error;  // "line N: ..." when the script is malformed
    bool ok() const { return error.empty(); }
};

ScriptParseResult ParseScript(std::string_view source);

// Splits one line into arguments; nullopt (with a reason) on an unterminated quote.
std::optional<std::vector<std::string>> SplitScriptLine(std::string_view line, std::string* error = nullptr);
