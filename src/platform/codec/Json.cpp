#include "codec/Json.h"

#include <algorithm>
#include <exception>
#include <memory>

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

// Builds a document from the parser's events in time linear in the text. nlohmann's own builder
// for insertion-ordered objects searches every object for each new key (quadratic in the key count),
// and copies members whenever an object grows; here an open object stages its members in a list
// of its own, with a hash index once it is past a few keys, and becomes the document's object
// once it closes, sized exactly.
class DocumentBuilder {
public:
    using J = JsonValue;

    explicit DocumentBuilder(std::size_t maxObjectKeys) : maxObjectKeys_(maxObjectKeys) {}

    J& result() { return root_; }
    const std::string& error() const { return error_; }

    bool null() { return Put(J(nullptr)); }
    bool boolean(bool v) { return Put(J(v)); }
    bool number_integer(J::number_integer_t v) { return Put(J(v)); }
    bool number_unsigned(J::number_unsigned_t v) { return Put(J(v)); }
    bool number_float(J::number_float_t v, const J::string_t&) { return Put(J(v)); }
    bool string(J::string_t& v) { return Put(J(std::move(v))); }
    bool binary(J::binary_t& v) { return Put(J::binary(std::move(v))); }

    bool start_object(std::size_t) {
        open_.emplace_back();
        open_.back().isObject = true;
        return true;
    }
    bool key(J::string_t& k) {
        Open& o = open_.back();
        if (++o.keys > maxObjectKeys_) {
            error_ = Where() + "object has more than " + std::to_string(maxObjectKeys_) + " keys";
            return false;
        }
        // A repeated key keeps its first position and takes the last value, as nlohmann does.
        if (auto found = o.Find(k)) {
            o.pending = *found;
            return true;
        }
        o.pending = o.members.size();
        if (o.index) o.index->emplace(k, o.pending);
        o.members.emplace_back(std::move(k), J());
        if (!o.index && o.members.size() > kIndexFrom) {
            o.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
            for (std::size_t i = 0; i < o.members.size(); ++i) o.index->emplace(o.members[i].first, i);
        }
        return true;
    }
    bool end_object() {
        Open o = std::move(open_.back());
        open_.pop_back();
        J value(J::value_t::object);
        auto& members = static_cast<J::object_t::Container&>(value.get_ref<J::object_t&>());
        members.reserve(o.members.size());
        for (auto& [k, v] : o.members) members.emplace_back(std::move(k), std::move(v));
        return Put(std::move(value));
    }
    bool start_array(std::size_t) {
        open_.emplace_back();
        return true;
    }
    bool end_array() {
        Open o = std::move(open_.back());
        open_.pop_back();
        J value(J::value_t::array);
        value.get_ref<J::array_t&>() = std::move(o.items);
        return Put(std::move(value));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        error_ = StripExceptionId(e.what());
        return false;
    }

private:
    static constexpr std::size_t kIndexFrom = 16;

    struct Open {
        bool isObject = false;
        std::vector<J> items;                                                 // an array's elements
        std::vector<std::pair<std::string, J>> members;                       // an object's members, in order
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;  // key -> member
        std::size_t pending = 0;  // member the next value belongs to
        std::size_t keys = 0;     // keys seen, repeats included

        std::optional<std::size_t> Find(const std::string& k) const {
            if (index) {
                auto it = index->find(k);
                if (it == index->end()) return std::nullopt;
                return it->second;
            }
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) return i;
            return std::nullopt;
        }
    };

    bool Put(J&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Open& o = open_.back();
        if (o.isObject)
            o.members[o.pending].second = std::move(value);
        else
            o.items.push_back(std::move(value));
        return true;
    }

    // Where the innermost open container sits ("ProductList[3]: "), empty at the top.
    std::string Where() const {
        std::string out;
        for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
            const Open& o = open_[i];
            if (o.isObject) {
                if (!out.empty()) out += '.';
                out += o.members[o.pending].first;
            } else {
                out += '[' + std::to_string(o.items.size()) + ']';
            }
        }
        return out.empty() ? out : out + ": ";
    }

    std::size_t maxObjectKeys_;
    J root_;
    std::vector<Open> open_;
    std::string error_;
};

// nlohmann takes a NUL byte for the end of the input and would accept whatever follows it.
std::string NulByteError(std::string_view text, std::size_t at) {
    const std::size_t lineStart = text.rfind('\n', at);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
    const std::size_t column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
           ": unexpected NUL byte";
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

std::optional<JsonValue> JsonUtility::Parse(std::string_view text, std::string* error,
                                            std::size_t maxObjectKeys) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) *error = NulByteError(text, nul);
        return std::nullopt;
    }
    // Well-formed text is built by walking it; the rest, with every message about it, is the
    // document reader's.
    if (auto walked = json_detail::WalkDocument(text, maxObjectKeys)) return walked;
    return json_detail::ParseByDocumentReader(text, error, maxObjectKeys);
}

std::optional<JsonValue> json_detail::ParseByDocumentReader(std::string_view text, std::string* error,
                                                            std::size_t maxObjectKeys) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        if (error) *error = NulByteError(text, nul);
        return std::nullopt;
    }
    try {
        DocumentBuilder builder(maxObjectKeys);
        if (JsonValue::sax_parse(text.begin(), text.end(), &builder)) return std::move(builder.result());
        if (error) *error = builder.error();
        return std::nullopt;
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
