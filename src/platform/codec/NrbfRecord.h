#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "codec/Nrbf.h"

// Records with declared fields, mapped to and from MS-NRBF through the same Fields() list that
// the JSON mapping uses, so a record's members are declared once.
//
// Each record type names its .NET class by specialising NrbfClass:
//
//     template <> struct NrbfClass<SavedProduct> { static constexpr const char* name = "SavedProduct"; };
//
// Field types: std::string (null reads as ""), std::optional<std::string> (null is none), 32-bit
// int, bool, std::vector<std::string> (a string array; null reads as empty, a null element as ""),
// a nested record (null reads as a default record) and std::vector of records (null reads as
// empty; null elements are dropped, since a record that was never written has nothing to keep).
template <class T>
struct NrbfClass;

namespace nrbf {
namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

template <class T>
constexpr bool kIsText = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;

template <class T>
MemberSchema MemberFor(const char* name) {
    if constexpr (kIsText<T>) {
        return {name, MemberType::String, ""};
    } else if constexpr (std::is_same_v<T, bool>) {
        return {name, MemberType::Boolean, ""};
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return {name, MemberType::Int32, ""};
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return {name, MemberType::StringArray, ""};
    } else if constexpr (IsVector<T>::value) {
        return {name, MemberType::ClassArray, NrbfClass<typename IsVector<T>::Element>::name};
    } else {
        return {name, MemberType::Class, NrbfClass<T>::name};
    }
}

template <class T>
void AddClass(Schema& schema);

struct SchemaVisitor {
    Schema& schema;
    ClassSchema& cls;
    template <class T>
    void operator()(const char* name, T&) {
        cls.members.push_back(MemberFor<T>(name));
        if constexpr (IsVector<T>::value) {
            if constexpr (!kIsText<typename IsVector<T>::Element>)
                AddClass<typename IsVector<T>::Element>(schema);
        } else if constexpr (!kIsText<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::int32_t>) {
            AddClass<T>(schema);
        }
    }
};

template <class T>
void AddClass(Schema& schema) {
    if (schema.Find(NrbfClass<T>::name)) return;
    // Listed before its members are visited, so a class is added once however often it is used.
    schema.classes.push_back({NrbfClass<T>::name, {}});
    ClassSchema cls{NrbfClass<T>::name, {}};
    T probe{};
    SchemaVisitor visitor{schema, cls};
    probe.Fields(visitor);
    for (ClassSchema& c : schema.classes) {
        if (c.name == NrbfClass<T>::name) c = std::move(cls);
    }
}

template <class T>
Value ToValue(const T& field);

struct ToValueVisitor {
    std::vector<Value>& members;
    template <class T>
    void operator()(const char*, T& field) {
        members.push_back(ToValue(field));
    }
};

template <class T>
Value ToValue(const T& field) {
    if constexpr (std::is_same_v<T, std::string>) {
        return Value::Of(field);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        return field ? Value::Of(*field) : Value::Null();
    } else if constexpr (std::is_same_v<T, bool>) {
        return Value::OfBool(field);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return Value::Of(field);
    } else if constexpr (IsVector<T>::value) {
        std::vector<Value> items;
        items.reserve(field.size());
        for (const auto& item : field) items.push_back(ToValue(item));
        return Value::Array(std::move(items));
    } else {
        std::vector<Value> members;
        ToValueVisitor visitor{members};
        // Fields() is declared non-const for the readers; this visitor only reads.
        const_cast<T&>(field).Fields(visitor);
        return Value::Object(std::move(members));
    }
}

template <class T>
void FromValue(const Value& v, T& field);

struct FromValueVisitor {
    const std::vector<Value>& members;
    std::size_t index = 0;
    template <class T>
    void operator()(const char*, T& field) {
        if (index < members.size()) FromValue(members[index], field);
        ++index;
    }
};

template <class T>
void FromValue(const Value& v, T& field) {
    bool isNull = v.kind == Value::Kind::Null;
    if constexpr (std::is_same_v<T, std::string>) {
        field = isNull ? std::string() : v.text;
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        field = isNull ? std::nullopt : std::optional<std::string>(v.text);
    } else if constexpr (std::is_same_v<T, bool>) {
        field = v.boolean;
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        field = v.int32;
    } else if constexpr (IsVector<T>::value) {
        using Element = typename IsVector<T>::Element;
        field.clear();
        for (const Value& item : v.items) {
            if constexpr (!std::is_same_v<Element, std::string>) {
                if (item.kind == Value::Kind::Null) continue;
            }
            Element element{};
            FromValue(item, element);
            field.push_back(std::move(element));
        }
    } else {
        field = T{};
        if (isNull) return;
        FromValueVisitor visitor{v.items};
        field.Fields(visitor);
    }
}

}  // namespace detail

// The schema of record type T and the records it holds.
template <class T>
Schema SchemaFor() {
    Schema schema;
    schema.rootClass = NrbfClass<T>::name;
    detail::AddClass<T>(schema);
    return schema;
}

template <class T>
std::optional<std::string> WriteRecord(const T& record, std::string_view libraryName,
                                       std::string* error = nullptr) {
    return Write(detail::ToValue(record), SchemaFor<T>(), libraryName, error);
}

template <class T>
std::optional<T> ReadRecord(std::string_view bytes, std::string* error, const Limits& limits = {}) {
    std::optional<Value> v = Read(bytes, SchemaFor<T>(), error, limits);
    if (!v) return std::nullopt;
    T record{};
    detail::FromValue(*v, record);
    return record;
}

}  // namespace nrbf
