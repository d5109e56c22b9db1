#pragma once

// Part of Json.h (included from it, after the mapping's shared pieces); not included on its own.
//
// Reading JSON text straight into records, without building a document first.
//
// The text is indexed once by simdjson and walked with its on-demand API; every value goes into the
// field its key names through a per-type table of the fields a record declares (name, place in the
// record, the reader for its type). Unknown keys and values that do not fit are walked too, fully,
// so what is accepted is exactly well-formed JSON.
//
// The walk reads the common case, a well-formed file whose values mostly fit. Whatever it is not
// sure to read exactly as the document reader does, it hands back (StreamOutcome::Declined) and the
// caller reads the text through the document instead: malformed text, trailing bytes, nesting or
// key counts past the bounds, integers beyond 64 bits, a declared key given twice, a strict read
// that fails. Those are the error paths and the oddities, so the document reader stays the one
// source of every error message, and the walk never has to copy its wording for failures.
// What the walk does accept it reads as the document reader would, warnings of a tolerant read
// included, word for word.

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace json_detail {

// What a document, or a member of its top-level object, is; `Absent` for a member not there.
enum class JsonKind : std::uint8_t { Absent, Null, Boolean, Number, String, Array, Object };

// The name JSON gives a kind, as the readers' messages use it ("array", "number", ...).
const char* KindName(JsonKind kind);
// A number as the document reader writes it in a message ("1e+39").
std::string DescribeDouble(double value);

enum class StreamOutcome { Read, Declined };

class StreamReader;

// A record's declared fields, as the walk needs them: built once per type.
struct StreamField {
    std::string_view name;
    const char* cname = nullptr;
    std::size_t offset = 0;
    bool (*read)(StreamReader&, simdjson::ondemand::value&, void* field, const PathNode* path) = nullptr;
    // The name holds no quote or backslash, so a key is this field's when its text starts with the
    // name and a closing quote follows: compared in place, a word at a time, without finding the
    // key's end first. `pattern` is the name and its closing quote in words of 8 bytes (the last
    // one's bytes past the quote masked off).
    bool plain = false;
    std::uint8_t patternWords = 0;
    std::uint64_t pattern[4] = {};
    std::uint64_t lastMask = 0;
    static constexpr std::size_t kMaxPattern = sizeof pattern;

    void SetPattern() {
        plain = name.find_first_of("\"\\") == std::string_view::npos && name.size() + 1 <= kMaxPattern;
        if (!plain) return;
        unsigned char bytes[kMaxPattern] = {};
        std::memcpy(bytes, name.data(), name.size());
        bytes[name.size()] = '"';
        const std::size_t length = name.size() + 1;
        patternWords = static_cast<std::uint8_t>((length + 7) / 8);
        std::memcpy(pattern, bytes, sizeof pattern);
        unsigned char mask[8] = {};
        std::memset(mask, 0xff, length - (patternWords - 1) * std::size_t{8});
        std::memcpy(&lastMask, mask, sizeof mask);
    }
    // `raw` is a key's text after its opening quote, with at least kMaxPattern bytes readable.
    bool KeyIs(const char* raw) const {
        const int last = patternWords - 1;
        for (int w = 0; w < last; ++w) {
            std::uint64_t x;
            std::memcpy(&x, raw + 8 * w, 8);
            if (x != pattern[w]) return false;
        }
        std::uint64_t x;
        std::memcpy(&x, raw + 8 * last, 8);
        return (x & lastMask) == pattern[last];
    }
    // The length of the list this field was last given (lists only), shared by every read.
    mutable std::uint32_t listHint = 0;
};

struct StreamTable {
    std::vector<StreamField> fields;
    std::unordered_map<std::string_view, std::uint32_t> index;  // large records only
    bool usable = true;  // false when a declaration reaches outside its record

    static constexpr std::size_t kIndexFrom = 16;
    int Find(std::string_view key) const {
        if (fields.size() < kIndexFrom) {
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name.size() == key.size() &&
                    std::memcmp(fields[i].name.data(), key.data(), key.size()) == 0)
                    return static_cast<int>(i);
            return -1;
        }
        auto it = index.find(key);
        return it == index.end() ? -1 : static_cast<int>(it->second);
    }
};

template <class T>
const StreamTable& StreamTableOf();

// The members of the top-level object, in order, with the kind of each value (repeats included).
struct TopLevelMembers {
    JsonKind document = JsonKind::Absent;
    std::vector<std::pair<std::string, JsonKind>> members;
    // The kind of the last value given for `key`; Absent when there is none.
    JsonKind Member(std::string_view key) const;
};
TopLevelMembers TopLevelOf(const JsonValue& document);

class StreamReader {
public:
    using Value_t = simdjson::ondemand::value;

    // `warnings` non-null makes the read tolerant, as for the document reader.
    // `textEnd` is the end of the text the walk reads (keys are compared no further).
    StreamReader(bool write, std::vector<std::string>* warnings, std::size_t maxObjectKeys,
                 const char* textEnd, TopLevelMembers* topLevel = nullptr)
        : write_(write),
          warnings_(warnings),
          maxObjectKeys_(maxObjectKeys),
          textEnd_(textEnd),
          topLevel_(topLevel) {}

    bool declined() const { return declined_; }
    // Some record's keys came in another order than its fields are declared in.
    bool outOfOrder() const { return outOfOrder_; }
    std::size_t skippedWarnings() const { return skippedWarnings_; }

    template <class T>
    bool Value(Value_t& v, T& out, const PathNode* path) {
        if (declined_) return false;
        if constexpr (std::is_same_v<T, std::string>) {
            // The common case first: a string without escapes, taken from the text as it stands.
            std::string_view s;
            if (PlainString(v, s)) {
                if (write_) Assign(out, s);
                return true;
            }
            if (declined_) return false;
        }
        JsonKind kind = KindOf(v);
        if (declined_) return false;
        if constexpr (std::is_same_v<T, bool>) {
            if (kind != JsonKind::Boolean) return TypeError(v, path, "boolean", kind);
            bool b = false;
            if (v.get_bool().get(b)) return Decline();
            if (write_) out = b;
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            if (!Integer(v, kind, raw, path)) return false;
            if (write_) out = static_cast<T>(raw);
        } else if constexpr (std::is_integral_v<T>) {
            return Integer(v, kind, out, path);
        } else if constexpr (std::is_floating_point_v<T>) {
            if (kind == JsonKind::Null) {
                if (!Null(v)) return false;
                if (write_) out = std::numeric_limits<T>::quiet_NaN();
                return true;
            }
            if (kind != JsonKind::Number) return TypeError(v, path, "number", kind);
            double d = 0;
            if (!Number(v, d)) return false;
            constexpr double kFloatLimit = double(std::numeric_limits<float>::max()) + 0x1p103;
            if (std::is_same_v<T, float> && std::fabs(d) >= kFloatLimit)
                return Mismatch(path, "number out of range, found " + DescribeDouble(d));
            if (write_) out = static_cast<T>(d);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (kind != JsonKind::String) return TypeError(v, path, "string", kind);
            std::string_view s;
            if (!String(v, s)) return false;
            if (write_) Assign(out, s);
        } else if constexpr (IsOptional<T>::value) {
            if (kind == JsonKind::Null) {
                if (!Null(v)) return false;
                if (write_) out.reset();
                return true;
            }
            typename T::value_type inner{};
            if (!Value(v, inner, path)) return false;
            if (write_) out = std::move(inner);
        } else if constexpr (IsVector<T>::value) {
            if (kind != JsonKind::Array) return TypeError(v, path, "array", kind);
            simdjson::ondemand::array array;
            if (!Enter() || v.get_array().get(array)) return Decline();
            T items;
            // A list field starts at the length it had last time (lists of a field tend to be alike),
            // so a list of records is seldom moved while it grows.
            std::uint32_t* hint = std::exchange(listHint_, nullptr);
            std::size_t i = 0;
            for (auto element : array) {
                Value_t e;
                if (std::move(element).get(e)) return Decline();
                if (i == 0 && hint && write_)
                    items.reserve(std::atomic_ref<std::uint32_t>(*hint).load(std::memory_order_relaxed));
                PathNode node{path, nullptr, i++};
                // An element that does not fit stays at its type's default, so positions hold. It
                // is read in place rather than moved in.
                using Item = typename T::value_type;
                if constexpr (!std::is_same_v<Item, bool>) {  // vector<bool> hands out no references
                    if (write_) {
                        Value(e, items.emplace_back(), &node);
                        if (declined_) return false;
                        continue;
                    }
                }
                Item item{};
                Value(e, item, &node);
                if (declined_) return false;
                if (write_) items.push_back(std::move(item));
            }
            if (hint && write_ && i > 0) {
                // Far fewer than hinted: give the rest back rather than keep it for as long as the
                // records live.
                if (items.capacity() > 2 * items.size() + 8) items.shrink_to_fit();
                std::atomic_ref<std::uint32_t>(*hint).store(
                    static_cast<std::uint32_t>(std::min<std::size_t>(i, kMaxListHint)),
                    std::memory_order_relaxed);
            }
            if (write_) out = std::move(items);
            --nesting_;
        } else if constexpr (Record<T>) {
            if (kind != JsonKind::Object) return TypeError(v, path, "object", kind);
            if (++depth_ > kMaxDepth) return Decline();
            const StreamTable& table = StreamTableOf<T>();
            if (!table.usable) return Decline();
            if (!Enter() || !Fields(v, table, reinterpret_cast<char*>(&out), path)) return Decline();
            --nesting_;
            --depth_;
        } else {
            static_assert(sizeof(T) == 0, "type is not JSON-mappable");
        }
        return !declined_;
    }

    bool Decline() {
        declined_ = true;
        return false;
    }

private:
    // simdjson's on-demand walk keeps no bound on nesting itself; the walk keeps one well below
    // the parser's, and leaves deeper documents to the document reader.
    static constexpr int kMaxNesting = 512;
    static constexpr std::size_t kMaxListHint = 4096;
    bool Enter() { return ++nesting_ <= kMaxNesting; }

    JsonKind KindOf(Value_t& v);
    bool Null(Value_t& v);
    bool Number(Value_t& v, double& out);
    // A string value's text, unescaped; in place in the text when it holds no escape.
    bool String(Value_t& v, std::string_view& out);
    // True, with the text between the quotes, when the value is a string without escapes; false
    // (and the value left alone) otherwise.
    bool PlainString(Value_t& v, std::string_view& out);
    static void Assign(std::string& out, std::string_view s) {
        // A fresh string is built rather than assigned into, which takes the slower path that
        // allows for the source overlapping the target.
        if (out.empty())
            out = std::string(s);
        else
            out.assign(s.data(), s.size());
    }
    bool Fields(Value_t& v, const StreamTable& table, char* record, const PathNode* path);
    // Walks a value no field takes, checking it as the document reader's parse would.
    bool Consume(Value_t& v);
    bool TypeError(Value_t& v, const PathNode* path, const char* expected, JsonKind found) {
        return Mismatch(v, path, std::string("expected ") + expected + ", found " + KindName(found));
    }
    // The value is of the wrong kind: tolerant reads skip it (walking it all the same).
    bool Mismatch(Value_t& v, const PathNode* path, const std::string& message) {
        if (!Mismatch(path, message)) {
            if (!declined_) Consume(v);
            return false;
        }
        return true;
    }
    // The value was read but does not fit.
    bool Mismatch(const PathNode* path, const std::string& message) {
        if (!warnings_ || !path) return Decline();
        if (!write_) return false;
        if (warnings_->size() >= kMaxWarnings)
            ++skippedWarnings_;
        else
            warnings_->push_back(RenderPath(path) + ": " + message + "; ignored");
        return false;
    }

    template <class I>
    bool Integer(Value_t& v, JsonKind kind, I& out, const PathNode* path) {
        if (kind != JsonKind::Number) return TypeError(v, path, "integer", kind);
        simdjson::ondemand::number n;
        if (v.get_number().get(n)) return Decline();
        using L = std::numeric_limits<I>;
        bool fits;
        I value{};
        std::string found;
        switch (n.get_number_type()) {
            case simdjson::ondemand::number_type::floating_point_number:
                return Mismatch(path, "expected integer, found number");
            case simdjson::ondemand::number_type::unsigned_integer: {
                const std::uint64_t u = n.get_uint64();
                fits = u <= static_cast<std::uint64_t>(L::max());
                value = static_cast<I>(u);
                if (!fits) found = std::to_string(u);
                break;
            }
            default: {
                const std::int64_t s = n.get_int64();
                if constexpr (std::is_signed_v<I>)
                    fits =
                        s >= static_cast<std::int64_t>(L::min()) && s <= static_cast<std::int64_t>(L::max());
                else
                    fits = s >= 0 && static_cast<std::uint64_t>(s) <= static_cast<std::uint64_t>(L::max());
                value = static_cast<I>(s);
                if (!fits) found = std::to_string(s);
                break;
            }
        }
        if (!fits)
            return Mismatch(path, "integer out of range [" + std::to_string(L::min()) + ", " +
                                      std::to_string(L::max()) + "], found " + found);
        if (write_) out = value;
        return true;
    }

    bool write_;
    std::vector<std::string>* warnings_;
    std::size_t maxObjectKeys_;
    const char* textEnd_;
    TopLevelMembers* topLevel_;
    std::uint32_t* listHint_ = nullptr;  // the hint of the list field about to be read
    bool declined_ = false;
    bool outOfOrder_ = false;
    int depth_ = 0;    // records, as the document reader counts them
    int nesting_ = 0;  // arrays and objects
    std::size_t skippedWarnings_ = 0;
};

template <class F>
bool ReadStreamField(StreamReader& r, simdjson::ondemand::value& v, void* field, const PathNode* path) {
    return r.Value(v, *static_cast<F*>(field), path);
}

// Collects a record's declared fields with where each sits inside it.
struct StreamTableBuilder {
    StreamTable& table;
    const char* begin;
    const char* end;
    template <class F>
    void operator()(const char* name, F& field) {
        if constexpr (!JsonSkip<F>::value) {
            static_assert(Mappable<F>::value,
                          "field type is not JSON-mappable; declare JsonSkip<T> for it to leave it out");
            const char* at = reinterpret_cast<const char*>(&field);
            if (at < begin || at + sizeof(F) > end) {
                table.usable = false;
                return;
            }
            StreamField f;
            f.name = std::string_view(name);
            f.cname = name;
            f.offset = static_cast<std::size_t>(at - begin);
            f.read = &ReadStreamField<F>;
            f.SetPattern();
            table.fields.push_back(f);
        }
    }
};

template <class T>
const StreamTable& StreamTableOf() {
    static const StreamTable table = [] {
        StreamTable t;
        auto probe = std::make_unique<T>();
        const char* begin = reinterpret_cast<const char*>(probe.get());
        StreamTableBuilder builder{t, begin, begin + sizeof(T)};
        VisitFields(builder, *probe);
        if (t.fields.size() >= StreamTable::kIndexFrom)
            for (std::size_t i = 0; i < t.fields.size(); ++i)
                t.index.emplace(t.fields[i].name, static_cast<std::uint32_t>(i));
        return t;
    }();
    return table;
}

// The parser and the padded copy of the text, kept per thread from read to read: reading a file
// then costs no large allocation (and none of the page faults of fresh memory). Texts larger than
// kKeptBytes give their memory back once read.
struct StreamWorkspace {
    static constexpr std::size_t kKeptBytes = std::size_t{16} << 20;
    simdjson::ondemand::parser parser;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    bool busy = false;
};

// The text, indexed and ready to walk; keeps what the walk's strings point into.
class StreamDocument {
public:
    explicit StreamDocument(std::string_view text);
    ~StreamDocument();
    StreamDocument(const StreamDocument&) = delete;
    StreamDocument& operator=(const StreamDocument&) = delete;
    // False when the text cannot be walked at all (the document reader says why).
    bool ok() const { return ok_; }
    // The top-level value, or false. Call once per walk; Rewind() between walks.
    bool Root(simdjson::ondemand::value& out, JsonKind& kind);
    // True when nothing but white space follows the value just walked.
    bool AtEnd();
    void Rewind() { doc_.rewind(); }
    // The end of the text as the walk sees it (its padding follows).
    const char* end() const { return end_; }

private:
    std::unique_ptr<StreamWorkspace> own_;  // when the thread's workspace is in use already
    StreamWorkspace* ws_ = nullptr;
    simdjson::ondemand::document doc_;
    const char* end_ = nullptr;
    bool ok_ = false;
};

// The document of `text`, built by walking it, exactly as the document reader builds it (members in
// order, integers as unsigned unless negative, numbers converted from their text); none whenever
// the walk is not sure to give the same document (malformed text, trailing bytes, a scalar
// document, a repeated key, more than `maxObjectKeys` keys in an object, integers beyond 64 bits,
// numbers out of range, nesting past the walk's bound): the document reader then says what it makes
// of the text.
std::optional<JsonValue> WalkDocument(std::string_view text, std::size_t maxObjectKeys);
// The document reader alone (JsonUtility::Parse without the walk).
std::optional<JsonValue> ParseByDocumentReader(std::string_view text, std::string* error,
                                               std::size_t maxObjectKeys);

// Walks `text` into `out`. Declined leaves the verdict to the document reader; with `write` false
// the walk only checks and `out` is left alone.
template <class T>
StreamOutcome StreamRead(StreamDocument& doc, T& out, bool write, std::vector<std::string>* warnings,
                         std::size_t maxObjectKeys, TopLevelMembers* topLevel = nullptr) {
    if (!doc.ok()) return StreamOutcome::Declined;
    simdjson::ondemand::value root;
    JsonKind kind = JsonKind::Absent;
    if (!doc.Root(root, kind)) return StreamOutcome::Declined;
    if (topLevel) topLevel->document = kind;
    const std::size_t warningsBefore = warnings ? warnings->size() : 0;
    StreamReader reader(write, warnings, maxObjectKeys, doc.end(), topLevel);
    reader.Value(root, out, nullptr);
    // The document reader gives a tolerant read's warnings in the order fields are declared; the walk
    // gives them in the order of the text, which is the same when keys come in declared order.
    const bool warned = warnings && (warnings->size() > warningsBefore || reader.skippedWarnings() > 0);
    if (reader.declined() || !doc.AtEnd() || (warned && reader.outOfOrder())) {
        if (warnings) warnings->resize(warningsBefore);
        return StreamOutcome::Declined;
    }
    if (warnings && reader.skippedWarnings() > 0)
        warnings->push_back("and " + std::to_string(reader.skippedWarnings()) +
                            " more values of the wrong type ignored");
    return StreamOutcome::Read;
}

}  // namespace json_detail
