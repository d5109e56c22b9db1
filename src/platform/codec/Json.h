#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Event.h"
#include "core/Math.h"
#include "core/Object.h"

// JSON mapping of records through their declared fields.
//
// A record declares its fields once, in the order they are written:
//
//     template <class V> void Fields(V& v) { v("sequneceName", sequneceName); v("sequenceId", sequenceId); }
//
// Mapped field types: bool, every integer type (JSON integers only, range-checked), float and double
// (any JSON number), std::string, enums (as their integer value), std::vector<T> and std::optional<T>
// of mapped types, records with Fields, and the engine's math types (as {"x":..,"y":..} objects).
//
// Fields the JSON visitors skip: types for which JsonSkip<T> is true. Out of the box that is Ref<T>,
// Event<...>, std::function, smart and raw pointers, and vectors/optionals of those: references and
// resources are resolved by the scene loader, not by this mapping. Any other type is a compile
// error rather than a silent gap in a saved file; a project type that should be left out says so
// with `template <> struct JsonSkip<MyType> : std::true_type {};`.
//
// Reading: keys match exactly and case-sensitively; a missing key keeps the current value; unknown
// keys are ignored; null is accepted only by std::optional (none) and by floating fields (NaN, the
// value non-finite numbers are written as). Any value of the wrong type fails the whole read with a
// message naming the field path, e.g. "productList[2].modelList[0].modelName: expected string,
// found number". Vectors are replaced, not merged; nested records are read into place.
//
// Tolerant reading (FromJsonTolerant, for files that come from outside and must not be lost over
// one bad value): a value of the wrong type, a fractional or out-of-range number is read the way an
// absent key is: the field keeps its value (a list element its type's default, so positions hold),
// and one warning naming the path is given back. Only a document that is not of the top-level type
// (not an object for a record) or nests past kMaxDepth is refused.
//
// Records are read from text without a document: the text is indexed by simdjson and walked straight
// into the fields (JsonStream.h), falling back to the document reader below for anything unusual,
// so both give the same records, warnings and errors. The rest of this paragraph is the document
// reader's, and holds for both.
//
// Parsing takes time and memory linear in the text: objects are built in one pass (keys looked up
// through a hash index while the object is open), a repeated key keeps its first position and its
// last value, and an object with more than kMaxObjectKeys keys is refused, as is any byte but white
// space after the value (a NUL byte included).
//
// Writing: compact, members in declared order, nlohmann's escaping (quotes, backslashes, control
// characters); UTF-8 passes through, invalid UTF-8 bytes become U+FFFD since JSON text must be
// UTF-8; floats are written in their shortest form that reads back to the same value.

// Objects keep their members in insertion order, which is what gives the declared-order output.
using JsonValue = nlohmann::ordered_json;

template <class T>
struct JsonSkip : std::false_type {};
template <class T>
struct JsonSkip<Ref<T>> : std::true_type {};
template <class... A>
struct JsonSkip<Event<A...>> : std::true_type {};
template <class F>
struct JsonSkip<std::function<F>> : std::true_type {};
template <class T>
struct JsonSkip<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct JsonSkip<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct JsonSkip<T*> : std::true_type {};
template <class T>
struct JsonSkip<std::vector<T>> : JsonSkip<T> {};
template <class T>
struct JsonSkip<std::optional<T>> : JsonSkip<T> {};

// Fields of value types that cannot carry a member Fields (types owned elsewhere).
template <class T>
struct JsonExternalFields;
template <>
struct JsonExternalFields<Vector2> {
    template <class V>
    static void Fields(V& v, Vector2& o) {
        v("x", o.x);
        v("y", o.y);
    }
};
template <>
struct JsonExternalFields<Vector3> {
    template <class V>
    static void Fields(V& v, Vector3& o) {
        v("x", o.x);
        v("y", o.y);
        v("z", o.z);
    }
};
template <>
struct JsonExternalFields<Quaternion> {
    template <class V>
    static void Fields(V& v, Quaternion& o) {
        v("x", o.x);
        v("y", o.y);
        v("z", o.z);
        v("w", o.w);
    }
};
template <>
struct JsonExternalFields<Color> {
    template <class V>
    static void Fields(V& v, Color& o) {
        v("r", o.r);
        v("g", o.g);
        v("b", o.b);
        v("a", o.a);
    }
};
template <>
struct JsonExternalFields<Rect> {
    template <class V>
    static void Fields(V& v, Rect& o) {
        v("x", o.x);
        v("y", o.y);
        v("width", o.width);
        v("height", o.height);
    }
};

namespace json_detail {

struct Probe {
    template <class F>
    void operator()(const char*, F&) {}
};

template <class T>
concept HasMemberFields = requires(T& t, Probe& p) {
    t.Fields(p);
};
template <class T>
concept HasExternalFields = requires(T& t, Probe& p) {
    JsonExternalFields<T>::Fields(p, t);
};
template <class T>
concept Record = HasMemberFields<T> || HasExternalFields<T>;

template <class V, class T>
void VisitFields(V& v, T& t) {
    if constexpr (HasMemberFields<T>)
        t.Fields(v);
    else
        JsonExternalFields<T>::Fields(v, t);
}

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct Mappable : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> ||
                                     std::is_same_v<T, std::string> || Record<T>> {};
template <class T, class A>
struct Mappable<std::vector<T, A>> : Mappable<T> {};
template <class T>
struct Mappable<std::optional<T>> : Mappable<T> {};

// Where a value sits, as a chain on the stack; only rendered when a read fails.
struct PathNode {
    const PathNode* parent;
    const char* name;  // null for an array index
    std::size_t index;
};
std::string RenderPath(const PathNode* node);
std::string Describe(const nlohmann::ordered_json& j);
std::string Describe(const nlohmann::json& j);

// Records may nest themselves (a tree of steps); bound the depth so hostile input cannot exhaust
// the stack.
inline constexpr int kMaxDepth = 200;

// Objects with more members than this are looked up through a hash index, so reading a record from
// a padded object costs one pass over it rather than one per declared field.
inline constexpr std::size_t kIndexedLookupFrom = 32;
// A tolerant read gives back at most this many warnings, then one line counting the rest.
inline constexpr std::size_t kMaxWarnings = 20;

template <class J>
class Reader {
public:
    // `warnings` non-null makes the read tolerant: wrongly typed values are skipped and listed.
    Reader(bool write, std::string* error, std::vector<std::string>* warnings = nullptr)
        : write_(write), error_(error), warnings_(warnings) {}
    bool failed() const { return failed_; }
    // Closes the warning list with a count of those left out.
    void FinishWarnings() {
        if (warnings_ && skippedWarnings_ > 0)
            warnings_->push_back("and " + std::to_string(skippedWarnings_) +
                                 " more values of the wrong type ignored");
        skippedWarnings_ = 0;
    }

    // Reads `j` into `out`. False when the value does not fit (then `out` is untouched) or the read
    // has failed.
    template <class T>
    bool Value(const J& j, T& out, const PathNode* path) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!j.is_boolean()) return TypeError(path, "boolean", j);
            if (write_) out = j.template get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw{};
            if (!Integer(j, raw, path)) return false;
            if (write_) out = static_cast<T>(raw);
        } else if constexpr (std::is_integral_v<T>) {
            return Integer(j, out, path);
        } else if constexpr (std::is_floating_point_v<T>) {
            if (j.is_null()) {
                if (write_) out = std::numeric_limits<T>::quiet_NaN();
                return true;
            }
            if (!j.is_number()) return TypeError(path, "number", j);
            double d = j.template get<double>();
            // Past FLT_MAX plus half an ulp a double no longer rounds to a finite float.
            constexpr double kFloatLimit = double(std::numeric_limits<float>::max()) + 0x1p103;
            if (std::is_same_v<T, float> && std::fabs(d) >= kFloatLimit)
                return Mismatch(path, "number out of range, found " + Describe(j));
            if (write_) out = static_cast<T>(d);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!j.is_string()) return TypeError(path, "string", j);
            if (write_) out = j.template get_ref<const std::string&>();
        } else if constexpr (IsOptional<T>::value) {
            if (j.is_null()) {
                if (write_) out.reset();
                return true;
            }
            typename T::value_type v{};
            if (!Value(j, v, path)) return false;
            if (write_) out = std::move(v);
        } else if constexpr (IsVector<T>::value) {
            if (!j.is_array()) return TypeError(path, "array", j);
            T items;
            if (write_) items.reserve(j.size());
            std::size_t i = 0;
            for (const auto& e : j) {
                PathNode node{path, nullptr, i++};
                // An element that does not fit stays at its type's default, so positions hold.
                typename T::value_type v{};
                Value(e, v, &node);
                if (failed_) return false;
                if (write_) items.push_back(std::move(v));
            }
            if (write_) out = std::move(items);
        } else if constexpr (Record<T>) {
            if (!j.is_object()) return TypeError(path, "object", j);
            if (++depth_ > kMaxDepth) return Fail(path, "nesting too deep");
            FieldVisitor v{*this, j, path, {}};
            VisitFields(v, out);
            --depth_;
        } else {
            static_assert(sizeof(T) == 0, "type is not JSON-mappable");
        }
        return !failed_;
    }

private:
    struct FieldVisitor {
        Reader& reader;
        const J& object;
        const PathNode* path;
        std::unordered_map<std::string_view, const J*> index;  // built on first use, large objects only

        const J* Find(const char* name) {
            if (object.size() < kIndexedLookupFrom) {
                auto it = object.find(name);
                return it == object.end() ? nullptr : &*it;
            }
            if (index.empty())
                for (auto it = object.begin(); it != object.end(); ++it) index.emplace(it.key(), &it.value());
            auto it = index.find(name);
            return it == index.end() ? nullptr : it->second;
        }
        template <class F>
        void operator()(const char* name, F& field) {
            if constexpr (!JsonSkip<F>::value) {
                static_assert(Mappable<F>::value,
                              "field type is not JSON-mappable; declare JsonSkip<T> for it to leave it out");
                if (reader.failed_) return;
                const J* value = Find(name);
                if (!value) return;
                PathNode node{path, name, 0};
                reader.Value(*value, field, &node);
            }
        }
    };

    template <class I>
    bool Integer(const J& j, I& out, const PathNode* path) {
        if (!j.is_number_integer()) return TypeError(path, "integer", j);
        // Written out rather than std::in_range, which refuses character types.
        using L = std::numeric_limits<I>;
        bool fits;
        I value{};
        if (j.is_number_unsigned()) {
            auto u = j.template get<std::uint64_t>();
            fits = u <= static_cast<std::uint64_t>(L::max());
            value = static_cast<I>(u);
        } else {
            auto s = j.template get<std::int64_t>();
            if constexpr (std::is_signed_v<I>)
                fits = s >= static_cast<std::int64_t>(L::min()) && s <= static_cast<std::int64_t>(L::max());
            else
                fits = s >= 0 && static_cast<std::uint64_t>(s) <= static_cast<std::uint64_t>(L::max());
            value = static_cast<I>(s);
        }
        if (!fits)
            return Mismatch(path, "integer out of range [" + std::to_string(L::min()) + ", " +
                                      std::to_string(L::max()) + "], found " + Describe(j));
        if (write_) out = value;
        return true;
    }

    bool TypeError(const PathNode* path, const char* expected, const J& found) {
        return Mismatch(path, std::string("expected ") + expected + ", found " + found.type_name());
    }
    // A value that does not fit its field: the read fails, or in a tolerant read the value is
    // skipped with a warning. The document itself (no path) must always be of the type asked for.
    bool Mismatch(const PathNode* path, const std::string& message) {
        if (!warnings_ || !path) return Fail(path, message);
        if (!write_) return false;  // the check pass of an overwrite reports nothing; the write pass does
        if (warnings_->size() >= kMaxWarnings)
            ++skippedWarnings_;
        else
            warnings_->push_back(RenderPath(path) + ": " + message + "; ignored");
        return false;
    }
    bool Fail(const PathNode* path, const std::string& message) {
        if (failed_) return false;
        failed_ = true;
        if (error_) {
            std::string where = RenderPath(path);
            *error_ = where.empty() ? message : where + ": " + message;
        }
        return false;
    }

    bool write_;
    std::string* error_;
    std::vector<std::string>* warnings_;
    bool failed_ = false;
    int depth_ = 0;
    std::size_t skippedWarnings_ = 0;  // warnings past kMaxWarnings, counted only
};

inline double ShortestDouble(float f) {
    // The shortest decimal that reads back as `f`, so 0.1f is written "0.1", not 0.10000000149011612.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, r.ptr, d);
    return d;
}

template <class T>
JsonValue Write(const T& v);

struct FieldWriter {
    JsonValue& object;
    template <class F>
    void operator()(const char* name, F& field) {
        if constexpr (!JsonSkip<F>::value) {
            static_assert(Mappable<F>::value,
                          "field type is not JSON-mappable; declare JsonSkip<T> for it to leave it out");
            object[name] = Write(static_cast<const F&>(field));
        }
    }
};

template <class T>
JsonValue Write(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return JsonValue(v);
    } else if constexpr (std::is_enum_v<T>) {
        return Write(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>)
            return JsonValue(static_cast<std::int64_t>(v));
        else
            return JsonValue(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(v)) return JsonValue(nullptr);
        if constexpr (std::is_same_v<T, float>)
            return JsonValue(ShortestDouble(v));
        else
            return JsonValue(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return JsonValue(v);
    } else if constexpr (IsOptional<T>::value) {
        return v ? Write(*v) : JsonValue(nullptr);
    } else if constexpr (IsVector<T>::value) {
        JsonValue a = JsonValue::array();
        for (const auto& e : v) a.push_back(Write(static_cast<const typename T::value_type&>(e)));
        return a;
    } else if constexpr (Record<T>) {
        JsonValue o = JsonValue::object();
        FieldWriter w{o};
        // Fields() is one non-const declaration for every visitor; the writer only reads.
        VisitFields(w, const_cast<T&>(v));
        return o;
    } else {
        static_assert(sizeof(T) == 0, "type is not JSON-mappable");
    }
}

struct CollectVisitor {
    std::vector<const void*>& fields;
    template <class F>
    void operator()(const char*, F& f) {
        fields.push_back(&f);
    }
};
struct AssignVisitor {
    const std::vector<const void*>& fields;
    std::size_t next = 0;
    template <class F>
    void operator()(const char*, F& f) {
        // Both walks run the same Fields() over the same type, so the i-th field has the same type.
        const F* src = static_cast<const F*>(fields[next++]);
        if (src != &f) f = *src;
    }
};

template <class J>
concept JsonDocument = std::is_same_v<J, nlohmann::json> || std::is_same_v<J, nlohmann::ordered_json>;

}  // namespace json_detail

#include "codec/JsonStream.h"

using JsonKind = json_detail::JsonKind;
// The kind of a document and of the members of its top-level object, for a caller's rule on what a
// file must hold before its record counts as read.
using JsonTopLevel = json_detail::TopLevelMembers;

class JsonUtility {
public:
    // Far more keys than any record declares or any file of ours holds in one object.
    static constexpr std::size_t kMaxObjectKeys = 100000;

    // Parses JSON text; none with the parser's message (line and column) when it is malformed,
    // has anything but white space after the value, or has an object with more than
    // `maxObjectKeys` keys (the message names where that object sits).
    static std::optional<JsonValue> Parse(std::string_view text, std::string* error = nullptr,
                                          std::size_t maxObjectKeys = kMaxObjectKeys);

    // A fresh T read from `text`; none (and `error` set) on malformed text or a wrongly typed value.
    // A `rule` works as for FromJsonTolerant below.
    template <class T, class Rule = std::nullptr_t>
    static std::optional<T> FromJson(std::string_view text, std::string* error = nullptr,
                                     const Rule& rule = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        constexpr bool kRule = !std::is_null_pointer_v<Rule>;
        {
            json_detail::StreamDocument doc(text);
            T value{};
            json_detail::TopLevelMembers top;
            if (json_detail::StreamRead(doc, value, true, nullptr, kMaxObjectKeys, kRule ? &top : nullptr) ==
                json_detail::StreamOutcome::Read) {
                if constexpr (kRule) {
                    auto verdict = rule(static_cast<const JsonTopLevel&>(top));
                    if (!verdict) {
                        if (error) *error = verdict.ErrorText();
                        return std::nullopt;
                    }
                }
                return value;
            }
        }
        auto j = Parse(text, error);
        if (!j) return std::nullopt;
        if constexpr (kRule) {
            const JsonTopLevel top = json_detail::TopLevelOf(*j);
            auto verdict = rule(top);
            if (!verdict) {
                if (error) *error = verdict.ErrorText();
                return std::nullopt;
            }
        }
        return FromJsonValue<T>(*j, error);
    }

    // Reads `text` over an existing object: present keys replace values, missing keys keep them.
    // On failure `into` is left exactly as it was (every value is checked before any is written).
    template <class T>
    static bool FromJsonOverwrite(std::string_view text, T& into, std::string* error = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        {
            json_detail::StreamDocument doc(text);
            if (json_detail::StreamRead(doc, into, false, nullptr, kMaxObjectKeys) ==
                json_detail::StreamOutcome::Read) {
                doc.Rewind();
                if (json_detail::StreamRead(doc, into, true, nullptr, kMaxObjectKeys) ==
                    json_detail::StreamOutcome::Read)
                    return true;
            }
        }
        auto j = Parse(text, error);
        if (!j) return false;
        return FromJsonValueOverwrite(*j, into, error);
    }

    template <class T, json_detail::JsonDocument J>
    static std::optional<T> FromJsonValue(const J& j, std::string* error = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        T value{};
        json_detail::Reader<J> reader(true, error);
        reader.Value(j, value, nullptr);
        if (reader.failed()) return std::nullopt;
        return value;
    }

    // A fresh T read tolerantly (see the top of this file): values of the wrong type keep their
    // defaults and are listed in `warnings` by path. None only when the text is malformed, the
    // document is not of T's kind or nests too deep.
    //
    // With a `rule`, the document must also pass it (the kinds of the document and of its top-level
    // members, e.g. "has a list under this key"); failing it refuses the read with the rule's text,
    // ahead of any complaint about the values.
    // The rule is called with a const JsonTopLevel& and returns a Result<void>.
    template <class T, class Rule = std::nullptr_t>
    static std::optional<T> FromJsonTolerant(std::string_view text, std::vector<std::string>& warnings,
                                             std::string* error = nullptr, const Rule& rule = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        constexpr bool kRule = !std::is_null_pointer_v<Rule>;
        const std::size_t warningsBefore = warnings.size();
        {
            json_detail::StreamDocument doc(text);
            T value{};
            json_detail::TopLevelMembers top;
            if (json_detail::StreamRead(doc, value, true, &warnings, kMaxObjectKeys,
                                        kRule ? &top : nullptr) == json_detail::StreamOutcome::Read) {
                if constexpr (kRule) {
                    auto verdict = rule(static_cast<const JsonTopLevel&>(top));
                    if (!verdict) {
                        warnings.resize(warningsBefore);
                        if (error) *error = verdict.ErrorText();
                        return std::nullopt;
                    }
                }
                return value;
            }
        }
        auto j = Parse(text, error);
        if (!j) return std::nullopt;
        if constexpr (kRule) {
            const JsonTopLevel top = json_detail::TopLevelOf(*j);
            auto verdict = rule(top);
            if (!verdict) {
                if (error) *error = verdict.ErrorText();
                return std::nullopt;
            }
        }
        return FromJsonValueTolerant<T>(*j, warnings, error);
    }

    template <class T, json_detail::JsonDocument J>
    static std::optional<T> FromJsonValueTolerant(const J& j, std::vector<std::string>& warnings,
                                                  std::string* error = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        T value{};
        json_detail::Reader<J> reader(true, error, &warnings);
        reader.Value(j, value, nullptr);
        reader.FinishWarnings();
        if (reader.failed()) return std::nullopt;
        return value;
    }

    template <class T, json_detail::JsonDocument J>
    static bool FromJsonValueOverwrite(const J& j, T& into, std::string* error = nullptr) {
        static_assert(json_detail::Mappable<T>::value, "type is not JSON-mappable");
        json_detail::Reader<J> check(false, error);
        check.Value(j, into, nullptr);
        if (check.failed()) return false;
        json_detail::Reader<J> write(true, error);
        write.Value(j, into, nullptr);
        return !write.failed();
    }

    template <class T>
    static JsonValue ToJsonValue(const T& value) {
        return json_detail::Write(value);
    }

    // Compact by default; `prettyPrint` indents by four spaces.
    template <class T>
    static std::string ToJson(const T& value, bool prettyPrint = false) {
        return Dump(ToJsonValue(value), prettyPrint);
    }

    // A Parse() error message without the fragment of input text nlohmann quotes ("last read: ..."),
    // for files that may hold secrets or personal values.
    static std::string WithoutInputText(std::string_view parseError);

    // JSON text of a value, never throwing (invalid UTF-8 in strings becomes U+FFFD).
    static std::string Dump(const JsonValue& value, bool prettyPrint = false);

    // Copies every declared field of `from` into `to` with its own assignment (references included,
    // event listeners not: events copy empty). Used where a copy must follow the declared fields.
    template <class T>
    static void CopyFields(const T& from, T& to) {
        std::vector<const void*> fields;
        json_detail::CollectVisitor collect{fields};
        json_detail::VisitFields(collect, const_cast<T&>(from));
        json_detail::AssignVisitor assign{fields};
        json_detail::VisitFields(assign, to);
    }
};
