#include "desktop/Script.h"

#include <charconv>
#include <map>

namespace {

struct VerbShape {
    int words;    // how many words name the verb
    int minArgs;  // arguments after the verb
    int maxArgs;
};

const std::map<std::string, VerbShape>& Verbs() {
    static const std::map<std::string, VerbShape> verbs = {
        {"wait shown", {2, 1, 2}},   {"wait hidden", {2, 1, 2}},  {"click", {1, 1, 1}},
        {"type", {1, 2, 2}},         {"endedit", {1, 1, 1}},      {"toggle", {1, 2, 2}},
        {"expect text", {2, 2, 2}},  {"expect shown", {2, 1, 1}}, {"expect hidden", {2, 1, 1}},
        {"frames", {1, 1, 1}},       {"seconds", {1, 1, 1}},      {"accel", {1, 3, 3}},
        {"target found", {2, 0, 1}}, {"target lost", {2, 0, 1}},  {"orientation", {1, 1, 1}},
        {"screenshot", {1, 1, 1}},   {"quit", {1, 0, 0}},
    };
    return verbs;
}

bool IsNumber(const std::string& s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

std::string CheckArgs(const std::string& verb, const std::vector<std::string>& args) {
    auto number = [&](std::size_t i) { return i < args.size() && IsNumber(args[i]); };
    if ((verb == "wait shown" || verb == "wait hidden") && args.size() == 2 && !number(1))
        return "time-out must be a number of seconds";
    if (verb == "frames" || verb == "seconds")
        if (!number(0)) return verb + " needs a number";
    if (verb == "accel" && !(number(0) && number(1) && number(2))) return "accel needs three numbers";
    if (verb == "toggle" && args[1] != "on" && args[1] != "off") return "toggle needs on or off";
    if (verb == "orientation" && args[0] != "portrait" && args[0] != "landscape")
        return "orientation needs portrait or landscape";
    return {};
}

}  // namespace

std::optional<std::vector<std::string>> SplitScriptLine(std::string_view line, std::string* error) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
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
        std::string verb = (*words)[0];
        auto it = Verbs().find(verb);
        if (it == Verbs().end() && words->size() > 1) it = Verbs().find(verb + " " + (*words)[1]);
        if (it == Verbs().end()) {
            fail("unknown action");
            return result;
        }
        const VerbShape& shape = it->second;
        std::vector<std::string> args(words->begin() + shape.words, words->end());
        if (static_cast<int>(args.size()) < shape.minArgs || static_cast<int>(args.size()) > shape.maxArgs) {
            fail("wrong number of arguments for '" + it->first + "'");
            return result;
        }
        if (auto bad = CheckArgs(it->first, args); !bad.empty()) {
            fail(bad);
            return result;
        }
        result.steps.push_back({lineNo, std::string(line), it->first, std::move(args)});
        if (end == source.size()) break;
    }
    return result;
}
