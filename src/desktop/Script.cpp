/*
 * Turns script source into steps that are ready to run. Each line is split into words, matched to
 * a verb in the table, and its arguments are checked against that verb's entry. Parsing stops at
 * the first bad line, but earlier steps stay in the result, so a caller has to test ok() before
 * using them.
 */
#include "desktop/Script.h"

#include "desktop/ScriptVerb.h"

std::optional<std::vector<std::string>> SplitScriptLine(std::string_view line, std::string* error) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // '#' starts a comment only where a word would begin: a#b stays one word.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // A backslash before any other character is kept as written, so "a\n" holds a
                // backslash and an n.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) {
                if (error) *error = "unterminated quote";
                return std::nullopt;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
        }
        // Quotes can give an empty word, which still counts as an argument.
        out.push_back(std::move(word));
    }
    return out;
}

ScriptParseResult ParseScript(std::string_view source) {
    ScriptParseResult result;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos <= source.size()) {
        std::size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++lineNo;
        pos = end + 1;
        std::string why;
        auto words = SplitScriptLine(line, &why);
        auto fail = [&](const std::string& msg) {
            result.error = "line " + std::to_string(lineNo) + ": " + msg + ": " + std::string(line);
        };
        if (!words) {
            fail(why);
            return result;
        }
        if (words->empty()) continue;
        const ScriptVerb* verb = FindScriptVerb(*words);
        // The verb's own words come first: "wait shown X" has two, leaving one argument. The
        // length check keeps the iterator below from passing the end.
        if (!verb || static_cast<std::size_t>(verb->Words()) > words->size()) {
            fail("unknown action");
            return result;
        }
        std::vector<std::string> args(words->begin() + verb->Words(), words->end());
        if (static_cast<int>(args.size()) < verb->minArgs || static_cast<int>(args.size()) > verb->maxArgs) {
            fail("wrong number of arguments for '" + std::string(verb->name) + "'");
            return result;
        }
        if (verb->check) {
            if (std::string bad = verb->check(args); !bad.empty()) {
                fail(bad);
                return result;
            }
        }
        result.steps.push_back({lineNo, std::string(line), std::string(verb->name), std::move(args), verb});
        if (end == source.size()) break;
    }
    return result;
}
