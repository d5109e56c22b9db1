#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/Result.h"

// A regular expression written for .NET's engine, matched by PCRE2 with .NET's meaning.
//
// PCRE2 (UTF mode, Unicode properties) supports the constructs such patterns use, look-ahead,
// look-behind, lazy quantifiers and conditional groups, but spells or defines a few differently.
// Translate() rewrites exactly those, one token at a time, and leaves everything else as it is:
//
//   .NET               PCRE2                      why
//   \w                 [\p{L}\p{Mn}\p{Nd}\p{Pc}]  .NET's word class: letters, non-spacing marks,
//                                                 decimal digits, connector punctuation. PCRE2's \w
//                                                 (with UCP) also takes other numbers such as "²"
//                                                 and, in 10.42, only "_" of the connectors.
//   \w in [...]        \p{L}\p{Mn}\p{Nd}\p{Pc}    the same, inside a class
//   \W                 [^\p{L}\p{Mn}\p{Nd}\p{Pc}] (refused inside a class: it has no class form)
//   \d / \D            \p{Nd} / \P{Nd}            .NET's \d is any Unicode decimal digit
//   (?(x...)yes|no)    (?(?=x...)yes|no)          .NET tests a condition that is not a group
//                                                 number as a look-ahead; PCRE2 wants it written
//                                                 as one. (?(1) and (?(?=...) stay as they are.
//
// Matching: the whole UTF-8 subject, case-insensitively when asked (Unicode simple case folding,
// as .NET's invariant ignore-case); "." does not match "\n" and "$" also matches before a final
// "\n", as in .NET. A subject that is not valid UTF-8 never matches.
class DotNetRegex {
public:
    // The compiled pattern, or why not: PCRE2's message and offset when the translated pattern
    // does not compile.
    static Result<DotNetRegex> Compile(std::string_view dotNetPattern, bool ignoreCase);
    // The pattern in PCRE2's spelling, or the construct that has none.
    static Result<std::string> Translate(std::string_view dotNetPattern);

    // Whether the pattern matches somewhere in `subject` (as Regex.IsMatch).
    bool IsMatch(std::string_view subject) const;

private:
    struct Code;
    explicit DotNetRegex(std::shared_ptr<const Code> code) : code_(std::move(code)) {}
    std::shared_ptr<const Code> code_;
};
