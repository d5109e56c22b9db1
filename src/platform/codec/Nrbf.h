#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// MS-NRBF, the .NET binary serialisation format, for files that a .NET program and this app both
// read and write.
//
// The platform's own deserialiser is unsafe because it instantiates whatever types the bytes name.
// This one instantiates nothing by name: the caller hands it a schema (the classes it expects, each
// with its members' names and types in order) and the reader accepts a file only when every class
// record matches a schema class exactly. Everything else is refused with a message naming the
// offset: record types outside the subset below (method calls included), unknown classes, members or
// member types, duplicate ids, references to ids never defined, an object used twice (which is how
// a reference cycle or a fan-out bomb would have to look), lengths and counts beyond the bytes left
// or beyond the limits, malformed 7-bit lengths and bytes after the end record. Parsing is a flat
// loop over records; building the result follows the schema, whose depth is fixed, so no input
// drives recursion. No allocation is sized by a count before its bytes are there.
//
// Records read: header, binary library, class with members and types, class with id, object
// string, member reference, the three null records, a single-dimension binary array of a schema
// class or of strings, a single string array, the end record.
//
// The writer lays the file out as a .NET writer does, so that for the same data the bytes are the
// same: header, one library, then objects breadth-first in the order they are first referenced,
// each object and each string taking the next id from one counter shared with the library; the
// first instance of a class carries its metadata and later ones point back at it; a string equal
// to one already written becomes a reference (and, like the .NET writer, still uses up an id);
// null runs in arrays become the multiple-null records.
namespace nrbf {

enum class MemberType {
    String,       // a string or null
    Int32,        // primitive Int32
    Boolean,      // primitive Boolean
    Class,        // an instance of a schema class (className), or null
    ClassArray,   // a one-dimensional array of a schema class (className), or null
    StringArray,  // a one-dimensional array of strings, or null
};

struct MemberSchema {
    std::string name;
    MemberType type = MemberType::String;
    std::string className;  // Class and ClassArray: the element class
};

struct ClassSchema {
    std::string name;
    std::vector<MemberSchema> members;
};

struct Schema {
    std::string rootClass;
    std::vector<ClassSchema> classes;

    const ClassSchema* Find(std::string_view name) const;
};

// A decoded value. Objects hold their members in schema order; arrays hold their elements.
struct Value {
    enum class Kind { Null, String, Int32, Boolean, Object, Array };
    Kind kind = Kind::Null;
    std::string text;
    std::int32_t int32 = 0;
    bool boolean = false;
    std::vector<Value> items;

    static Value Null() { return {}; }
    static Value Of(std::string s);
    static Value Of(std::int32_t i);
    static Value OfBool(bool b);
    static Value Object(std::vector<Value> members);
    static Value Array(std::vector<Value> elements);

    bool operator==(const Value&) const = default;
};

struct Limits {
    std::size_t maxFileBytes = 64u << 20;
    std::size_t maxArrayLength = 1u << 20;
    // All strings of the result together, counting each reference to a shared string again.
    std::size_t maxTextBytes = 256u << 20;
};

// The root object, or none with `error` saying what was refused and where.
std::optional<Value> Read(std::string_view bytes, const Schema& schema, std::string* error,
                          const Limits& limits = {});

// The file for `root` (an object of the schema's root class). Values must match the schema; a
// mismatch is a programming error and gives none with `error` set.
std::optional<std::string> Write(const Value& root, const Schema& schema, std::string_view libraryName,
                                 std::string* error = nullptr);

}  // namespace nrbf
