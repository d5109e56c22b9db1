/*
 * Reads JSON through simdjson's on-demand parser, which moves forward over the text and parses
 * each value as it is asked for. One walk writes members straight into record fields through a
 * table of offsets and read functions; the other assembles a JsonValue. Both give up at the first
 * thing they do not handle and return no reason, so the caller has to turn to another reader for a
 * message. A StreamDocument has to outlive its walk, because keys and plain strings are views into
 * its padded copy of the text. That copy and the parser live in a per-thread workspace that
 * successive documents reuse.
 */
#include "codec/Json.h"

#include <charconv>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace json_detail {

// The words match what nlohmann's type_name() returns, which Reader::TypeError prints, so a kind
// is named alike whichever reader found it.
const char* KindName(JsonKind kind) {
    switch (kind) {
        case JsonKind::Absent:
            return "nothing";
        case JsonKind::Null:
            return "null";
        case JsonKind::Boolean:
            return "boolean";
        case JsonKind::Number:
            return "number";
        case JsonKind::String:
            return "string";
        case JsonKind::Array:
            return "array";
        case JsonKind::Object:
            return "object";
    }
    return "nothing";
}

// Goes through a JsonValue so that the number is worded by the same Describe the document reader
// uses in its range messages.
std::string DescribeDouble(double value) {
    return Describe(JsonValue(value));
}

// Searches from the back so that a repeated key answers with its last kind, in line with the rule
// that the last value wins: for {"a":1,"a":[]} the answer for "a" is Array. A key that was not
// given answers Absent.
JsonKind TopLevelMembers::Member(std::string_view key) const {
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (it->first == key) return it->second;
    return JsonKind::Absent;
}

// is_number covers signed, unsigned and floating values alike. What none of the tests match, such
// as nlohmann's binary or discarded values, comes out as Absent.
JsonKind KindOfValue(const JsonValue& j) {
    if (j.is_null()) return JsonKind::Null;
    if (j.is_boolean()) return JsonKind::Boolean;
    if (j.is_number()) return JsonKind::Number;
    if (j.is_string()) return JsonKind::String;
    if (j.is_array()) return JsonKind::Array;
    if (j.is_object()) return JsonKind::Object;
    return JsonKind::Absent;
}

// For a document that is not an object the member list stays empty, so Member() answers Absent for
// any key while `document` still tells the real kind.
TopLevelMembers TopLevelOf(const JsonValue& j) {
    TopLevelMembers top;
    top.document = KindOfValue(j);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            top.members.emplace_back(it.key(), KindOfValue(it.value()));
    return top;
}

namespace {
JsonKind KindFrom(simdjson::ondemand::json_type t) {
    using simdjson::ondemand::json_type;
    switch (t) {
        case json_type::array:
            return JsonKind::Array;
        case json_type::object:
            return JsonKind::Object;
        case json_type::number:
            return JsonKind::Number;
        case json_type::string:
            return JsonKind::String;
        case json_type::boolean:
            return JsonKind::Boolean;
        case json_type::null:
            return JsonKind::Null;
    }
    return JsonKind::Absent;
}
// A key as written, without copying it, when it holds no escape (the common case); otherwise
// unescaped (which also checks the escapes).
bool KeyOf(simdjson::ondemand::field& field, std::string_view& key) {
    // raw() points just past the opening quote, inside the document's buffer. The scan stops at a
    // backslash as well, so an escaped quote is not taken for the end of the key.
    const char* raw = field.key().raw();
    const char* p = raw;
    while (*p != '"' && *p != '\\') ++p;  // the indexing found the closing quote already
    if (*p == '"') {
        key = std::string_view(raw, static_cast<std::size_t>(p - raw));
        return true;
    }
    // get() returns an error code, zero on success, hence the negation. The unescaped key lives in
    // the parser's string buffer, not in the text.
    return !field.unescaped_key().get(key);
}
}  // namespace

// Looks at the type without reading the value, so the value can still be read afterwards. A
// failure also comes back as Absent, so callers check declined_ or treat Absent as a decline.
JsonKind StreamReader::KindOf(Value_t& v) {
    simdjson::ondemand::json_type t;
    if (v.type().get(t)) {
        Decline();
        return JsonKind::Absent;
    }
    return KindFrom(t);
}

bool StreamReader::Null(Value_t& v) {
    bool isNull = false;
    // The type is judged from the token's first character, so a misspelt token such as nulx also
    // arrives here as null; this check turns it away.
    if (v.is_null().get(isNull) || !isNull) return Decline();
    return true;
}

bool StreamReader::Number(Value_t& v, double& out) {
    // The token as written, taken before the value is read: simdjson 3.0's number parsing loses
    // numbers of more than 19 significant digits (it gives 0, or a wrong value), so fractions and
    // exponents are converted from the text, correctly rounded as the document reader does.
    std::string_view token = v.raw_json_token();
    simdjson::ondemand::number n;
    // Reading the number also validates it and moves the iterator on, so it is needed even where
    // `out` is then converted from the token.
    if (v.get_number().get(n)) return Decline();
    // Integers convert as the document reader converts them (-0 is the integer 0, not -0.0).
    switch (n.get_number_type()) {
        case simdjson::ondemand::number_type::floating_point_number: {
            // The raw token runs up to the next structural character, so "1.5 " may carry trailing
            // white space, which would fail the check below that from_chars used the whole token.
            while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                                      token.back() == '\r'))
                token.remove_suffix(1);
            const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
            if (ec != std::errc() || end != token.data() + token.size()) return Decline();
            break;
        }
        case simdjson::ondemand::number_type::unsigned_integer:
            out = static_cast<double>(n.get_uint64());
            break;
        default:
            // simdjson calls an integer unsigned only when it is too large for int64, so an
            // ordinary 42 arrives here as signed, as do the negatives.
            out = static_cast<double>(n.get_int64());
            break;
    }
    return true;
}

// False has two meanings: with declined_ set the read is over, without it the string merely needs
// unescaping and the value is still unread. On success `out` points into the document's buffer and
// lasts no longer than that buffer's contents.
bool StreamReader::PlainString(Value_t& v, std::string_view& out) {
    // The token runs from the opening quote to the next structural character: the closing quote and
    // any white space after it. Without a backslash in it, the text between the quotes is the value
    // (the indexing checked the text's UTF-8 and control characters already).
    std::string_view token = v.raw_json_token();
    if (token.size() < 2 || token.front() != '"') return false;
    while (token.size() > 2 &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    // The scan covers just the bytes between the quotes: for "ab" the token has 4 bytes and 2 are
    // searched. The loop above stops at 2 bytes, so the length cannot wrap below zero.
    if (token.back() != '"' || std::memchr(token.data() + 1, '\\', token.size() - 2) != nullptr) return false;
    simdjson::ondemand::raw_json_string raw;
    // The result is taken from the token; this read is what moves the iterator past the string.
    if (v.get_raw_json_string().get(raw)) return Decline();
    out = token.substr(1, token.size() - 2);
    return true;
}

bool StreamReader::String(Value_t& v, std::string_view& out) {
    if (PlainString(v, out)) return true;
    if (declined_) return false;
    // The unescaped text is written to the parser's string buffer, so this view too depends on the
    // document's workspace.
    if (v.get_string().get(out)) return Decline();
    return true;
}

// Walks the members in text order and hands each declared one to its field's read function at
// `record` plus the field's offset. Fields whose key does not appear are not touched. False means
// the read was declined, possibly after earlier fields were already written.
bool StreamReader::Fields(Value_t& v, const StreamTable& table, char* record, const PathNode* path) {
    simdjson::ondemand::object object;
    if (v.get_object().get(object)) return Decline();
    // Which declared fields this object has given already: a second value for one is left to the
    // document reader, whose rule is the last value wins.
    std::uint64_t seenInline[4] = {};
    std::vector<std::uint64_t> seenHeap;
    std::uint64_t* seen = seenInline;
    // One bit per declared field. The four inline words serve up to 256 fields; a table of 300
    // takes (300 + 63) / 64 = 5 words from the heap.
    if (table.fields.size() > 64 * 4) {
        seenHeap.assign((table.fields.size() + 63) / 64, 0);
        seen = seenHeap.data();
    }
    // True only in the outermost object, and only when the caller asked for the top-level members;
    // a nested record has a path and a greater depth.
    const bool topLevel = topLevel_ && !path && depth_ == 1;
    std::size_t keys = 0;
    int lastField = -1;
    const std::size_t count = table.fields.size();
    for (auto member : object) {
        // The field as the iterator holds it, not copied out.
        if (member.error()) return Decline();
        auto&& field = std::move(member).value_unsafe();
        // Counts every member, unknown and repeated ones included, so exactly maxObjectKeys_
        // members pass and one more declines.
        if (++keys > maxObjectKeys_) return Decline();
        Value_t& value = field.value();
        // Keys mostly come in the order fields are declared: try the next one first, in place.
        const std::size_t next = static_cast<std::size_t>(lastField + 1);
        int i = -1;
        bool known = false;
        if (next < count && table.fields[next].plain) {
            // The padding after the text keeps a whole pattern's bytes readable; the key must still
            // end inside the text.
            const StreamField& expected = table.fields[next];
            const char* raw = field.key().raw();
            // raw plus the name's length is where the closing quote must stand, so the strict
            // comparison keeps that quote inside the text and not in the padding.
            if (raw + expected.name.size() < textEnd_ && expected.KeyIs(raw)) {
                i = static_cast<int>(next);
                known = true;
            }
        }
        if (!known || topLevel) {
            std::string_view key;
            if (!KeyOf(field, key)) return Decline();
            if (topLevel) {
                // The kind has to be taken before the value is read. Unknown keys are recorded
                // too, so a rule can ask about a key that no field declares.
                const JsonKind kind = KindOf(value);
                if (declined_) return false;
                topLevel_->members.emplace_back(std::string(key), kind);
            }
            if (!known) i = table.Find(key);
        }
        // An unknown value is still read in full: the parser is lazy, and a malformed value under
        // an ignored key would otherwise go unnoticed.
        if (i < 0) {
            if (!Consume(value)) return false;
            continue;
        }
        std::uint64_t& word = seen[i / 64];
        // Field 70, for example, is bit 6 of word 1.
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (word & bit) return Decline();
        word |= bit;
        if (i < lastField) outOfOrder_ = true;
        // The next guess starts after the field just read, so one skipped key costs a single
        // lookup: with fields a, b, c, d and keys c, d, only c goes through Find and d is matched
        // in place.
        lastField = i;
        const StreamField& f = table.fields[static_cast<std::size_t>(i)];
        PathNode node{path, f.cname, 0};
        // The hint belongs to this field alone; it is cleared after the read so that no later read
        // picks it up.
        listHint_ = &f.listHint;
        f.read(*this, value, record + f.offset, &node);
        listHint_ = nullptr;
        // Only declined_ ends the walk here; the outcome of the field's read is not otherwise
        // looked at.
        if (declined_) return false;
    }
    return true;
}

// Reads and discards a value, recursing through objects and arrays so that each key, escape,
// number and literal in it is checked. Nothing is written to a record.
bool StreamReader::Consume(Value_t& v) {
    switch (KindOf(v)) {
        case JsonKind::Object: {
            simdjson::ondemand::object object;
            if (!Enter() || v.get_object().get(object)) return Decline();
            std::size_t keys = 0;
            for (auto member : object) {
                simdjson::ondemand::field field;
                if (std::move(member).get(field)) return Decline();
                if (++keys > maxObjectKeys_) return Decline();
                std::string_view key;
                if (!KeyOf(field, key)) return Decline();
                if (!Consume(field.value())) return false;
            }
            // Undoes Enter(), so that the next sibling starts at the same nesting as this value
            // did.
            --nesting_;
            return true;
        }
        case JsonKind::Array: {
            simdjson::ondemand::array array;
            if (!Enter() || v.get_array().get(array)) return Decline();
            for (auto element : array) {
                Value_t e;
                if (std::move(element).get(e)) return Decline();
                if (!Consume(e)) return false;
            }
            --nesting_;
            return true;
        }
        case JsonKind::String: {
            std::string_view s;
            // The text is dropped; reading it is what checks the escapes.
            return String(v, s);
        }
        case JsonKind::Number: {
            simdjson::ondemand::number n;
            if (v.get_number().get(n)) return Decline();
            return true;
        }
        case JsonKind::Boolean: {
            bool b = false;
            if (v.get_bool().get(b)) return Decline();
            return true;
        }
        case JsonKind::Null:
            return Null(v);
        // KindOf has either declined already or met a type without a kind here; both end in a
        // decline.
        case JsonKind::Absent:
            break;
    }
    return Decline();
}

namespace {
// One workspace per thread needs no locking and lets the parser and buffer be reused from document
// to document; its busy flag marks it as taken.
thread_local StreamWorkspace t_workspace;
}  // namespace

namespace {

// Builds a document value by value. Objects stage their members in a list of their own (kept per
// depth from object to object), so the document's object, whose keys are const, is made once at its
// exact size rather than copied as it grows.
class DocumentWalk {
public:
    explicit DocumentWalk(std::size_t maxObjectKeys) : maxObjectKeys_(maxObjectKeys) {}

    // Dispatches on the value's type and recurses through Object and Array. `out` is assigned only
    // once its value is complete; false abandons the whole walk.
    bool Build(simdjson::ondemand::value& v, JsonValue& out, int nesting) {
        // The root is at nesting 0, so values down to 512 are accepted and one at 513 gives up,
        // which bounds the recursion.
        if (nesting > kMaxNesting) return false;
        simdjson::ondemand::json_type t;
        if (v.type().get(t)) return false;
        using simdjson::ondemand::json_type;
        switch (t) {
            case json_type::object:
                return Object(v, out, nesting);
            case json_type::array:
                return Array(v, out, nesting);
            case json_type::string: {
                std::string_view s;
                if (!String(v, s)) return false;
                // The view points into the text or the parser's buffer, so the document takes its
                // own copy.
                out = JsonValue(std::string(s));
                return true;
            }
            case json_type::number:
                return Number(v, out);
            case json_type::boolean: {
                bool b = false;
                if (v.get_bool().get(b)) return false;
                out = JsonValue(b);
                return true;
            }
            case json_type::null: {
                bool isNull = false;
                if (v.is_null().get(isNull) || !isNull) return false;
                out = JsonValue(nullptr);
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int kMaxNesting = 512;
    static constexpr std::size_t kIndexFrom = 16;

    struct Level {
        std::vector<std::pair<std::string, JsonValue>> members;
        // Views into the strings of `members` would not do: short strings hold their characters
        // inside the object, which moves when that vector grows.
        std::vector<std::string_view> keys;  // as unescaped, pointing into the text or simdjson's buffer
        std::unordered_set<std::string_view> index;
    };

    bool Object(simdjson::ondemand::value& v, JsonValue& out, int nesting) {
        simdjson::ondemand::object object;
        if (v.get_object().get(object)) return false;
        if (levels_.size() <= static_cast<std::size_t>(nesting))
            levels_.resize(static_cast<std::size_t>(nesting) + 1);
        // By index: deeper objects may grow the list of levels.
        const auto at = static_cast<std::size_t>(nesting);
        // Clearing keeps the vectors' memory, so the next object at this depth can stage its
        // members without allocating these lists afresh.
        levels_[at].members.clear();
        levels_[at].keys.clear();
        levels_[at].index.clear();
        for (auto member : object) {
            if (member.error()) return false;
            auto&& field = std::move(member).value_unsafe();
            // Fetched anew for each member, because building the previous value may have resized
            // levels_ and left an older reference dangling.
            Level& level = levels_[at];
            // Tested before the key is added, so an object with exactly maxObjectKeys_ keys is
            // still accepted.
            if (level.keys.size() >= maxObjectKeys_) return false;
            std::string_view key;
            if (!KeyOf(field, key)) return false;
            if (!Unique(level, key)) return false;  // the document reader keeps the last value
            level.members.emplace_back(std::string(key), JsonValue());
            JsonValue value;
            if (!Build(field.value(), value, nesting + 1)) return false;
            // back() is still this member, since nested objects stage theirs at deeper levels. The
            // level is looked up again because Build may have moved the list.
            levels_[at].members.back().second = std::move(value);
        }
        Level& level = levels_[at];
        JsonValue result(JsonValue::value_t::object);
        // ordered_json keeps an object in a vector of pairs. Going to that base container appends
        // directly, without the search for an equal key that the map's own emplace makes on each
        // insertion; Unique has already ruled out repeats.
        auto& members = static_cast<JsonValue::object_t::Container&>(result.get_ref<JsonValue::object_t&>());
        members.reserve(level.members.size());
        for (auto& [k, value] : level.members) members.emplace_back(std::move(k), std::move(value));
        level.members.clear();
        out = std::move(result);
        return true;
    }

    // Compares against the earlier keys one by one while there are few, then through a hash set.
    // The 16th key passes the linear check and then fills the index with all 16; the 17th is the
    // first to be looked up by hash. False means the key is a repeat.
    static bool Unique(Level& level, std::string_view key) {
        if (level.keys.size() < kIndexFrom) {
            for (std::string_view k : level.keys)
                if (k == key) return false;
            level.keys.push_back(key);
            if (level.keys.size() == kIndexFrom) level.index.insert(level.keys.begin(), level.keys.end());
            return true;
        }
        // The list keeps growing after the index takes over, since its size serves both as the key
        // count for the limit and as the choice of branch above.
        level.keys.push_back(key);
        return level.index.insert(key).second;
    }

    bool Array(simdjson::ondemand::value& v, JsonValue& out, int nesting) {
        simdjson::ondemand::array array;
        if (v.get_array().get(array)) return false;
        JsonValue result(JsonValue::value_t::array);
        auto& items = result.get_ref<JsonValue::array_t&>();
        for (auto element : array) {
            simdjson::ondemand::value e;
            if (std::move(element).get(e)) return false;
            // The element is built in its final slot. The reference holds during the recursion
            // because nothing is added to `items` until Build returns.
            if (!Build(e, items.emplace_back(), nesting + 1)) return false;
        }
        out = std::move(result);
        return true;
    }

    bool String(simdjson::ondemand::value& v, std::string_view& out) {
        std::string_view token = v.raw_json_token();
        if (token.size() >= 2 && token.front() == '"') {
            while (token.size() > 2 && IsSpace(token.back())) token.remove_suffix(1);
            if (token.back() == '"' && std::memchr(token.data() + 1, '\\', token.size() - 2) == nullptr) {
                simdjson::ondemand::raw_json_string raw;
                // Moves the iterator past the string; the value itself is cut from the token.
                if (v.get_raw_json_string().get(raw)) return false;
                out = token.substr(1, token.size() - 2);
                return true;
            }
        }
        // Reached for a string with a backslash, which simdjson unescapes into its own buffer.
        return !v.get_string().get(out);
    }

    // As the document reader's lexer: an integer without a sign is unsigned, one with a sign signed
    // ("-0" included), anything else a double converted from the text.
    static bool Number(simdjson::ondemand::value& v, JsonValue& out) {
        std::string_view token = v.raw_json_token();
        while (!token.empty() && IsSpace(token.back())) token.remove_suffix(1);
        simdjson::ondemand::number n;
        if (token.empty() || v.get_number().get(n)) return false;
        // The text decides between integer and double: 1e3 becomes the double 1000. Where
        // simdjson's number type disagrees with the text, the cases below give up.
        const bool integerText = token.find_first_of(".eE") == std::string_view::npos;
        switch (n.get_number_type()) {
            case simdjson::ondemand::number_type::floating_point_number: {
                if (integerText) return false;
                double d = 0;
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
                if (ec != std::errc() || end != token.data() + token.size()) return false;
                out = JsonValue(d);
                return true;
            }
            case simdjson::ondemand::number_type::unsigned_integer:
                if (!integerText) return false;
                out = JsonValue(n.get_uint64());
                return true;
            case simdjson::ondemand::number_type::signed_integer: {
                if (!integerText) return false;
                const std::int64_t i = n.get_int64();
                // simdjson reports 7 as signed, but it is stored as unsigned, while -7 stays
                // signed. Reader::Integer picks its range check by that distinction.
                if (token.front() == '-')
                    out = JsonValue(i);
                else
                    out = JsonValue(static_cast<std::uint64_t>(i));
                return true;
            }
            default:
                return false;
        }
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::size_t maxObjectKeys_;
    std::vector<Level> levels_;
};

}  // namespace

// None carries no reason: the text may be malformed, a scalar, too deep, or hold a repeated key or
// too many keys. AtEnd() is asked last, since it means something only after the root has been read
// through.
std::optional<JsonValue> WalkDocument(std::string_view text, std::size_t maxObjectKeys) {
    StreamDocument doc(text);
    if (!doc.ok()) return std::nullopt;
    simdjson::ondemand::value root;
    JsonKind kind = JsonKind::Absent;
    if (!doc.Root(root, kind)) return std::nullopt;
    DocumentWalk walk(maxObjectKeys);
    JsonValue out;
    if (!walk.Build(root, out, 0) || !doc.AtEnd()) return std::nullopt;
    return out;
}

// Copies the text, so the caller's need not outlive the constructor, and indexes the copy. Callers
// check ok() before walking.
StreamDocument::StreamDocument(std::string_view text) {
    // A second document can be opened on this thread while the first is alive, for instance by a
    // rule that parses JSON while FromJson still holds its document. It then gets a workspace of
    // its own instead of overwriting the one in use.
    if (t_workspace.busy) {
        own_ = std::make_unique<StreamWorkspace>();
        ws_ = own_.get();
    } else {
        ws_ = &t_workspace;
    }
    ws_->busy = true;
    const std::size_t needed = text.size() + simdjson::SIMDJSON_PADDING;
    // The buffer only grows here, and its old contents are not carried over, as they belonged to
    // an earlier document.
    if (ws_->capacity < needed) {
        ws_->buffer = std::make_unique_for_overwrite<char[]>(needed);
        ws_->capacity = needed;
    }
    std::memcpy(ws_->buffer.get(), text.data(), text.size());
    // simdjson reads in blocks beyond the end of the text. A reused buffer would show it leftovers
    // of the previous document there, so the padding is cleared each time.
    std::memset(ws_->buffer.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
    const simdjson::padded_string_view view(ws_->buffer.get(), text.size(), ws_->capacity);
    end_ = ws_->buffer.get() + text.size();
    ok_ = !ws_->parser.iterate(view).get(doc_);
}

StreamDocument::~StreamDocument() {
    // The document refers to the parser and the buffer, so it is dropped before either is
    // replaced.
    doc_ = simdjson::ondemand::document();
    // Keeps a modest buffer for the next document but frees a large one, so that one big file does
    // not hold its memory for the rest of the thread's life.
    if (ws_->capacity > StreamWorkspace::kKeptBytes) {
        ws_->parser = simdjson::ondemand::parser();
        ws_->buffer.reset();
        ws_->capacity = 0;
    }
    ws_->busy = false;
}

// `kind` is set before the handle is asked for, so after a false return for a scalar document the
// caller can still see what kind it was.
bool StreamDocument::Root(simdjson::ondemand::value& out, JsonKind& kind) {
    simdjson::ondemand::json_type t;
    if (doc_.type().get(t)) return false;
    kind = KindFrom(t);
    // A scalar document has no value handle; the document reader takes those.
    return !doc_.get_value().get(out);
}

bool StreamDocument::AtEnd() {
    // The location is out of bounds only once every token has been consumed, so for {} followed by
    // another token this is false. It has to be asked after the root value was read to its end.
    return doc_.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

}  // namespace json_detail
