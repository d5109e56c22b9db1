#include "codec/Json.h"

#include <exception>

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the rest is the useful
// part (line, column, what was expected).
std::string StripExceptionId(const char* what) {
    std::string_view s(what);
    if (!s.empty() && s.front() == '[') {
        auto close = s.find("] ");
        if (close != std::string_view::npos) s.remove_prefix(close + 2);
    }
    return std::string(s);
}

template <class J>
std::string DescribeValue(const J& j) {
    if (j.is_number() || j.is_boolean() || j.is_null()) return j.dump();
    return j.type_name();
}

}  // namespace

namespace json_detail {

std::string RenderPath(const PathNode* node) {
    std::vector<const PathNode*> chain;
    for (; node; node = node->parent) chain.push_back(node);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const PathNode* n = *it;
        if (n->name) {
            if (!out.empty()) out += '.';
            out += n->name;
        } else {
            out += '[' + std::to_string(n->index) + ']';
        }
    }
    return out;
}

std::string Describe(const nlohmann::ordered_json& j) {
    return DescribeValue(j);
}
std::string Describe(const nlohmann::json& j) {
    return DescribeValue(j);
}

}  // namespace json_detail

std::optional<JsonValue> JsonUtility::Parse(std::string_view text, std::string* error) {
    try {
        return JsonValue::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = StripExceptionId(e.what());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

std::string JsonUtility::WithoutInputText(std::string_view parseError) {
    constexpr std::string_view kMarker = "; last read: '";
    const auto start = parseError.find(kMarker);
    if (start == std::string_view::npos) return std::string(parseError);
    std::string out(parseError.substr(0, start));
    const auto expected = parseError.find("'; expected ", start + kMarker.size());
    if (expected != std::string_view::npos) out += parseError.substr(expected + 1);
    return out;
}

std::string JsonUtility::Dump(const JsonValue& value, bool prettyPrint) {
    return value.dump(prettyPrint ? 4 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}
