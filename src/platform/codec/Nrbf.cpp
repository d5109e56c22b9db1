/*
 * Converts between the .NET binary serialisation format and a tree of Value nodes, with a Schema
 * giving the classes, member order and member types that are accepted. Reading takes two passes:
 * Parse walks the records in file order and stores them in a map by object id, then Resolve starts
 * at the root id and follows references to build the tree. The second pass is needed because a
 * reference may come before the record it names. Writing goes the other way: Run starts with the
 * root and works through a queue, and each object or array met as a member gets an id at once and
 * its record later. Both directions stop at the first failure and return an empty optional with a
 * message.
 */
#include "codec/Nrbf.h"

#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace nrbf {

namespace {

// Record types.
enum : std::uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kClassWithMembersAndTypes = 5,
    kObjectString = 6,
    kBinaryArray = 7,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kLibrary = 12,
    kNullMultiple256 = 13,
    kNullMultiple = 14,
    kArraySingleString = 17,
};

// Member type bytes and the primitive types used here.
enum : std::uint8_t { kTypePrimitive = 0, kTypeString = 1, kTypeClass = 4, kTypeStringArray = 6 };
// Int32 and Boolean share one member type byte, so this second byte, stored in the type
// information, tells them apart.
enum : std::uint8_t { kPrimBoolean = 1, kPrimInt32 = 8 };

// Maps several schema types to one byte, so the byte alone does not identify the member: Class and
// ClassArray both give kTypeClass and differ by the "[]" that TypeInfoName appends. Parser checks
// against this mapping and Writer emits it, so a change here alters both directions.
std::uint8_t TypeByte(MemberType t) {
    switch (t) {
        case MemberType::String:
            return kTypeString;
        case MemberType::Int32:
        case MemberType::Boolean:
            return kTypePrimitive;
        case MemberType::Class:
        case MemberType::ClassArray:
            return kTypeClass;
        case MemberType::StringArray:
            return kTypeStringArray;
    }
    return kTypeString;
}

// True for the types whose slot holds a record, which may be a null or a null run. Int32 and
// Boolean values are stored as bare bytes with no record type in front, so they have no way to
// express null.
bool IsReference(MemberType t) {
    return t != MemberType::Int32 && t != MemberType::Boolean;
}

// The class name a member's type information carries.
std::string TypeInfoName(const MemberSchema& m) {
    return m.type == MemberType::ClassArray ? m.className + "[]" : m.className;
}

// Outside text in an error message: printable ASCII only, and short.
std::string Shown(std::string_view s) {
    std::string out = "\"";
    // Bytes from 0x80 up become '?' whether char is signed or not: as negative values they fail
    // the first test, as large values the second.
    for (char c : s.substr(0, 40)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (s.size() > 40) out += "...";
    return out + "\"";
}

// One member or array element as parsed: a primitive, a null, or a reference to an object id
// (strings written inline are registered as objects and referenced like any other).
struct Slot {
    // For Ref, value is an object id that has not been looked up yet; for Boolean it is 0 or 1;
    // for Null it is unused.
    enum class Kind : std::uint8_t { Null, Int32, Boolean, Ref };
    Kind kind = Kind::Null;
    std::int32_t value = 0;
};

// One stored record, keyed by its id in objects_. A String fills text and leaves slots empty,
// while the other kinds fill slots, one per member or element. The cls pointer is null for String
// and StringArray, and Use compares it as part of the type check.
struct Obj {
    enum class Kind : std::uint8_t { String, Instance, ClassArray, StringArray };
    Kind kind = Kind::String;
    const ClassSchema* cls = nullptr;  // Instance: its class; ClassArray: the element class
    std::string text;
    std::vector<Slot> slots;
    std::size_t offset = 0;
    // Set by Use when an instance or array is first reached from the root; a second visit is then
    // refused.
    bool used = false;
};

class Parser {
public:
    Parser(std::string_view bytes, const Schema& schema, const Limits& limits)
        : bytes_(bytes), schema_(schema), limits_(limits) {}

    // Resolve runs just when Parse has succeeded, since it needs the complete object map. The
    // result is moved out, so a Parser serves for one call.
    std::optional<Value> Run(std::string* error) {
        bool ok = Parse() && Resolve();
        if (!ok) {
            if (error) *error = error_;
            return std::nullopt;
        }
        return std::move(result_);
    }

private:
    // ---- bytes

    bool Fail(std::string what) {
        if (error_.empty()) error_ = "at byte " + std::to_string(failAt_ ? failAt_ : pos_) + ": " + what;
        return false;
    }
    // The subtraction cannot wrap, because Byte, Int32 and String each compare against Left before
    // they advance pos_. A new read method has to do the same.
    std::size_t Left() const { return bytes_.size() - pos_; }

    bool Byte(std::uint8_t& out) {
        if (Left() < 1) return Fail("the file ends inside a record");
        out = static_cast<std::uint8_t>(bytes_[pos_++]);
        return true;
    }
    // Puts the value together from its low byte up, independent of the host's byte order: 2c 01 00
    // 00 gives 0x2c + (0x01 << 8) = 300. Working unsigned keeps the shift into the top bit well
    // defined.
    bool Int32(std::int32_t& out) {
        if (Left() < 4) return Fail("the file ends inside a record");
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    // Zero is refused, but negative ids pass, so the id maps must be keyed by signed values.
    bool Id(std::int32_t& out, const char* what) {
        if (!Int32(out)) return false;
        if (out == 0) return Fail(std::string(what) + " is 0");
        return true;
    }
    // A length-prefixed string: the byte count in 7-bit groups, low group first, at most 5 groups
    // and at most 2^31-1.
    bool String(std::string& out) {
        std::uint64_t length = 0;
        for (int group = 0;; ++group) {
            std::uint8_t b = 0;
            if (!Byte(b)) return false;
            // Four groups supply 28 bits, so the fifth may add just 3 more to stay within 31. The
            // mask 0xf8 covers the excess bits and also the continuation bit, which is what ends
            // the loop after five bytes at the latest.
            if (group == 4 && (b & 0xf8)) return Fail("malformed string length");
            // For the bytes ac 02 the first group gives 0x2c = 44 and the second 2 << 7 = 256, so
            // the length is 300.
            length |= std::uint64_t(b & 0x7f) << (7 * group);
            if (!(b & 0x80)) break;
        }
        // Checked before the copy, so a false length cannot cause a large allocation or a read
        // past the end.
        if (length > Left())
            return Fail("a string of " + std::to_string(length) + " bytes, " + std::to_string(Left()) +
                        " left in the file");
        out.assign(bytes_.substr(pos_, length));
        pos_ += length;
        return true;
    }
    bool Expect(bool holds, std::string what) { return holds || Fail(std::move(what)); }

    // ---- records

    bool Parse() {
        if (bytes_.size() > limits_.maxFileBytes)
            return Fail("the file is larger than " + std::to_string(limits_.maxFileBytes) + " bytes");
        std::uint8_t type = 0;
        if (!Byte(type)) return false;
        if (type != kHeader) return Fail("no serialisation header");
        std::int32_t headerId = 0, major = 0, minor = 0;
        // The root id is kept for Resolve and is not checked here, since no object has been read
        // yet. The header id is read to move past it, and its value is ignored.
        if (!Int32(rootId_) || !Int32(headerId) || !Int32(major) || !Int32(minor)) return false;
        if (major != 1 || minor != 0)
            return Fail("format version " + std::to_string(major) + "." + std::to_string(minor) +
                        ", expected 1.0");
        for (;;) {
            // Errors inside a record are reported at the record's first byte. The header takes 17
            // bytes, so a record start is at least 17 and 0 is free to mean "not set".
            failAt_ = pos_;
            if (!Byte(type)) return false;
            bool ok = false;
            switch (type) {
                case kLibrary:
                    ok = ParseLibrary();
                    break;
                case kClassWithMembersAndTypes:
                    ok = ParseClassWithMembersAndTypes();
                    break;
                case kClassWithId:
                    ok = ParseClassWithId();
                    break;
                // The id is also stored by Register, so the local copy can be dropped;
                // ParseReference is the caller that needs it.
                case kObjectString: {
                    std::int32_t id = 0;
                    ok = ParseObjectString(id);
                    break;
                }
                case kBinaryArray:
                    ok = ParseBinaryArray();
                    break;
                case kArraySingleString:
                    ok = ParseArraySingleString();
                    break;
                case kMessageEnd:
                    // Cleared so that the message gives the position of the first surplus byte
                    // instead of the start of the end record.
                    failAt_ = 0;
                    return Expect(Left() == 0, std::to_string(Left()) + " bytes after the end record");
                default:
                    return Fail("record type " + std::to_string(type) + " is not accepted here");
            }
            if (!ok) return false;
            failAt_ = 0;
        }
    }

    bool ParseLibrary() {
        std::int32_t id = 0;
        std::string name;
        if (!Id(id, "a library id") || !String(name)) return false;
        return Expect(libraries_.insert(id).second, "library id " + std::to_string(id) + " defined twice");
    }

    // Library records must come before the classes and arrays that name them, because the id is
    // looked up as soon as it is read. The library's name plays no part in the check.
    bool KnownLibrary() {
        std::int32_t id = 0;
        if (!Int32(id)) return false;
        return Expect(libraries_.count(id) > 0, "library id " + std::to_string(id) + " was never defined");
    }

    // Enters an object under its id, or fails and returns null if the id is taken; strings,
    // instances and arrays share one id space. The offset is the start of the enclosing top-level
    // record, so a string written inline in a class gets the position of that class record.
    Obj* Register(std::int32_t id, Obj::Kind kind, const ClassSchema* cls) {
        auto [it, added] = objects_.try_emplace(id);
        if (!added) {
            Fail("object id " + std::to_string(id) + " defined twice");
            return nullptr;
        }
        it->second.kind = kind;
        it->second.cls = cls;
        it->second.offset = failAt_;
        return &it->second;
    }

    bool ParseClassWithMembersAndTypes() {
        std::int32_t id = 0, count = 0;
        std::string name;
        if (!Id(id, "an object id") || !String(name) || !Int32(count)) return false;
        const ClassSchema* cls = schema_.Find(name);
        if (!cls) return Fail("class " + Shown(name) + " is not one this file holds");
        // Equal counts let the loops below walk the schema's members in step with the file. A
        // negative count cannot match and is refused here as well.
        if (count != static_cast<std::int32_t>(cls->members.size()))
            return Fail("class " + cls->name + " with " + std::to_string(count) + " members, expected " +
                        std::to_string(cls->members.size()));
        // Names, then type bytes, then type details are stored as three separate runs over the
        // members, not member by member, so the three loops cannot be merged.
        for (const MemberSchema& m : cls->members) {
            std::string member;
            if (!String(member)) return false;
            if (member != m.name)
                return Fail("class " + cls->name + " member " + Shown(member) + ", expected " + m.name);
        }
        for (const MemberSchema& m : cls->members) {
            std::uint8_t t = 0;
            if (!Byte(t)) return false;
            if (t != TypeByte(m.type))
                return Fail("member " + cls->name + "." + m.name + " has type " + std::to_string(t));
        }
        for (const MemberSchema& m : cls->members) {
            if (!ParseTypeInfo(*cls, m)) return false;
        }
        if (!KnownLibrary()) return false;
        Obj* obj = Register(id, Obj::Kind::Instance, cls);
        if (!obj) return false;
        // A later ClassWithId record finds its layout under this object's id. The entry is made
        // after the names, types and library have matched the schema, so reuse needs no second
        // check.
        metadata_[id] = cls;
        return ParseSlots(*obj, cls->members.size(), [cls](std::size_t i) { return cls->members[i].type; });
    }

    // Reads the extra data that follows the type bytes: one byte for a primitive, a class name and
    // library id for Class and ClassArray, and nothing at all for String and StringArray. Reading
    // a wrong amount here would shift all later fields.
    bool ParseTypeInfo(const ClassSchema& cls, const MemberSchema& m) {
        std::uint8_t prim = 0;
        std::string name;
        switch (m.type) {
            case MemberType::Int32:
            case MemberType::Boolean: {
                if (!Byte(prim)) return false;
                std::uint8_t expected = m.type == MemberType::Int32 ? kPrimInt32 : kPrimBoolean;
                return Expect(prim == expected, "member " + cls.name + "." + m.name + " has primitive type " +
                                                    std::to_string(prim));
            }
            case MemberType::Class:
            case MemberType::ClassArray:
                if (!String(name)) return false;
                if (name != TypeInfoName(m))
                    return Fail("member " + cls.name + "." + m.name + " has class " + Shown(name) +
                                ", expected " + TypeInfoName(m));
                return KnownLibrary();
            case MemberType::String:
            case MemberType::StringArray:
                return true;
        }
        return true;
    }

    // Reads an instance that borrows the layout of an earlier record. The metadata id must belong
    // to a record that carried its own member list; the id of another ClassWithId object is
    // refused, because this method adds nothing to metadata_.
    bool ParseClassWithId() {
        std::int32_t id = 0, metadataId = 0;
        if (!Id(id, "an object id") || !Int32(metadataId)) return false;
        auto meta = metadata_.find(metadataId);
        if (meta == metadata_.end())
            return Fail("class metadata id " + std::to_string(metadataId) +
                        " is not an earlier class record");
        const ClassSchema* cls = meta->second;
        Obj* obj = Register(id, Obj::Kind::Instance, cls);
        if (!obj) return false;
        return ParseSlots(*obj, cls->members.size(), [cls](std::size_t i) { return cls->members[i].type; });
    }

    bool ParseObjectString(std::int32_t& id) {
        std::string text;
        if (!Id(id, "an object id") || !String(text)) return false;
        Obj* obj = Register(id, Obj::Kind::String, nullptr);
        if (!obj) return false;
        obj->text = std::move(text);
        return true;
    }

    bool ArrayLength(std::int32_t& length) {
        if (!Int32(length)) return false;
        // Every element takes at least one byte unless a null run covers it; an array longer than
        // the rest of the file is refused rather than trusted.
        if (length < 0 || static_cast<std::size_t>(length) > Left() ||
            static_cast<std::size_t>(length) > limits_.maxArrayLength)
            return Fail("an array of " + std::to_string(length) + " elements, " + std::to_string(Left()) +
                        " bytes left in the file");
        return true;
    }

    bool ParseBinaryArray() {
        std::int32_t id = 0, rank = 0, length = 0;
        std::uint8_t arrayType = 0, elementType = 0;
        if (!Id(id, "an object id") || !Byte(arrayType) || !Int32(rank)) return false;
        // Checked before the length is read, because with a rank other than 1 the following bytes
        // would not be a single length.
        if (arrayType != 0 || rank != 1) return Fail("only single-dimension arrays are accepted");
        if (!ArrayLength(length) || !Byte(elementType)) return false;
        Obj* obj = nullptr;
        MemberType slotType = MemberType::String;
        if (elementType == kTypeClass) {
            std::string name;
            if (!String(name)) return false;
            const ClassSchema* cls = schema_.Find(name);
            if (!cls) return Fail("an array of class " + Shown(name) + ", not one this file holds");
            if (!KnownLibrary()) return false;
            obj = Register(id, Obj::Kind::ClassArray, cls);
            slotType = MemberType::Class;
        } else if (elementType == kTypeString) {
            // Registered just as ParseArraySingleString does, so the two encodings of a string
            // array cannot be told apart when references are resolved. The slot type stays at its
            // initial String.
            obj = Register(id, Obj::Kind::StringArray, nullptr);
        } else {
            return Fail("an array of element type " + std::to_string(elementType));
        }
        if (!obj) return false;
        return ParseSlots(*obj, static_cast<std::size_t>(length),
                          [slotType](std::size_t) { return slotType; });
    }

    bool ParseArraySingleString() {
        std::int32_t id = 0, length = 0;
        if (!Id(id, "an object id") || !ArrayLength(length)) return false;
        Obj* obj = Register(id, Obj::Kind::StringArray, nullptr);
        if (!obj) return false;
        return ParseSlots(*obj, static_cast<std::size_t>(length),
                          [](std::size_t) { return MemberType::String; });
    }

    // Reads `count` member values or array elements. A multiple-null record covers the slots after
    // it as well, which must all exist and all take references. `obj` stays valid: the object map
    // only grows by inline strings, and unordered_map never moves its elements.
    template <class TypeAt>
    bool ParseSlots(Obj& obj, std::size_t count, TypeAt typeAt) {
        // Counts the slots still covered by the last null run. With count 5, a run of 4 read at i
        // = 1 leaves nulls = 3, which equals the 3 slots remaining; a run of 5 leaves 4 and is
        // refused.
        std::size_t nulls = 0;
        for (std::size_t i = 0; i < count; ++i) {
            MemberType type = typeAt(i);
            Slot slot;
            if (nulls > 0) {
                if (!IsReference(type)) return Fail("a null run covers a primitive member");
                --nulls;
            } else if (type == MemberType::Int32) {
                slot.kind = Slot::Kind::Int32;
                if (!Int32(slot.value)) return false;
            } else if (type == MemberType::Boolean) {
                std::uint8_t b = 0;
                if (!Byte(b)) return false;
                slot.kind = Slot::Kind::Boolean;
                // Any nonzero byte counts as true.
                slot.value = b != 0;
            } else if (!ParseReference(type, slot, nulls)) {
                return false;
            }
            // Tested right after a run is read, so it cannot spill over the end of this object
            // into the next record. As i is below count, the subtraction does not wrap.
            if (nulls > count - i - 1)
                return Fail("a null run of " + std::to_string(nulls + 1) + " longer than what is left");
            obj.slots.push_back(slot);
        }
        return true;
    }

    // Reads one record in a slot that takes references. The slot arrives as Null, so the null
    // cases leave it alone and report just how many further slots the run covers.
    bool ParseReference(MemberType type, Slot& slot, std::size_t& nullsAfter) {
        std::size_t at = pos_;
        std::uint8_t record = 0;
        if (!Byte(record)) return false;
        switch (record) {
            case kObjectNull:
                return true;
            case kNullMultiple256: {
                std::uint8_t n = 0;
                if (!Byte(n)) return false;
                if (n == 0) return Fail("an empty null run");
                // The current slot is the first null of the run, so n - 1 remain. This is why n =
                // 0 has to be refused first: it would wrap to a huge count.
                nullsAfter = n - 1u;
                return true;
            }
            case kNullMultiple: {
                std::int32_t n = 0;
                if (!Int32(n)) return false;
                if (n <= 0) return Fail("a null run of " + std::to_string(n));
                nullsAfter = static_cast<std::size_t>(n) - 1;
                return true;
            }
            case kMemberReference:
                slot.kind = Slot::Kind::Ref;
                // The target is not looked up or type-checked here, as it may be defined further
                // on; Use does both once all records are in.
                return Id(slot.value, "a reference");
            case kObjectString:
                // An inline string is accepted just where the schema wants a string. It is
                // registered under its own id, so later references can share it.
                if (type != MemberType::String) break;
                slot.kind = Slot::Kind::Ref;
                return ParseObjectString(slot.value);
            default:
                break;
        }
        pos_ = at;
        return Fail("record type " + std::to_string(record) + " where a value was expected");
    }

    // ---- building the result

    bool Resolve() {
        const ClassSchema* root = schema_.Find(schema_.rootClass);
        if (!root) return Fail("the schema has no root class");
        std::optional<Value> v = ResolveObject(rootId_, Obj::Kind::Instance, root, 0);
        if (!v) return false;
        result_ = std::move(*v);
        return true;
    }

    // Looks up the target of a reference and checks it against the type the schema expects at that
    // point. Classes are compared by pointer, which works because both sides come from
    // Schema::Find on the same schema.
    Obj* Use(std::int32_t id, Obj::Kind kind, const ClassSchema* cls) {
        auto it = objects_.find(id);
        if (it == objects_.end()) {
            Fail("reference to object " + std::to_string(id) + ", which is never defined");
            return nullptr;
        }
        Obj& obj = it->second;
        // Set before the checks so that a mismatch is reported at the target's own record.
        failAt_ = obj.offset;
        if (obj.kind != kind || obj.cls != cls) {
            Fail("object " + std::to_string(id) + " is not of the type its reference expects");
            return nullptr;
        }
        // Strings may be shared; an object or array used twice would be a cycle or a way to
        // multiply one record without bound.
        if (kind != Obj::Kind::String) {
            if (obj.used) {
                Fail("object " + std::to_string(id) + " is referenced more than once");
                return nullptr;
            }
            obj.used = true;
        }
        return &obj;
    }

    // Turns a stored object into a Value, calling ResolveSlot for each slot, which calls back here
    // for references. An empty result means Fail has already been called, so callers just pass it
    // up.
    std::optional<Value> ResolveObject(std::int32_t id, Obj::Kind kind, const ClassSchema* cls, int depth) {
        // Bounds the recursion where a class can contain itself, since a long chain of distinct
        // objects passes the used check. With one class the limit is 4: the root is at depth 0, so
        // five nested instances resolve and a sixth fails.
        if (depth > static_cast<int>(schema_.classes.size()) * 2 + 2) {
            Fail("objects nest deeper than the schema allows");
            return std::nullopt;
        }
        Obj* obj = Use(id, kind, cls);
        if (!obj) return std::nullopt;
        if (kind == Obj::Kind::String) {
            // A shared string is counted at each reference, because each one puts its own copy in
            // the tree: a 1000-byte string used ten times counts as 10000.
            textBytes_ += obj->text.size();
            if (textBytes_ > limits_.maxTextBytes) {
                Fail("the strings add up to more than " + std::to_string(limits_.maxTextBytes) + " bytes");
                return std::nullopt;
            }
            return Value::Of(obj->text);
        }
        std::vector<Value> items;
        items.reserve(obj->slots.size());
        for (std::size_t i = 0; i < obj->slots.size(); ++i) {
            // Describes the expected type of this slot. A StringArray leaves it
            // default-constructed, so its strings resolve just as long as MemberSchema's default
            // type is String.
            MemberSchema element;
            if (kind == Obj::Kind::Instance) {
                // The index is in range because ParseSlots stored one slot per member and Use has
                // confirmed that the object has this same class.
                element = cls->members[i];
            } else if (kind == Obj::Kind::ClassArray) {
                element = {"", MemberType::Class, cls->name};
            }
            std::optional<Value> v = ResolveSlot(obj->slots[i], element, depth + 1);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
        }
        return kind == Obj::Kind::Instance ? Value::Object(std::move(items)) : Value::Array(std::move(items));
    }

    // Primitive and null slots already hold their value. For a reference, the schema type picks
    // the kind and class that the target must have.
    std::optional<Value> ResolveSlot(const Slot& slot, const MemberSchema& m, int depth) {
        switch (slot.kind) {
            case Slot::Kind::Null:
                return Value::Null();
            case Slot::Kind::Int32:
                return Value::Of(slot.value);
            case Slot::Kind::Boolean:
                return Value::OfBool(slot.value != 0);
            case Slot::Kind::Ref:
                break;
        }
        switch (m.type) {
            case MemberType::String:
                return ResolveObject(slot.value, Obj::Kind::String, nullptr, depth);
            case MemberType::StringArray:
                return ResolveObject(slot.value, Obj::Kind::StringArray, nullptr, depth);
            case MemberType::Class:
            case MemberType::ClassArray: {
                const ClassSchema* cls = schema_.Find(m.className);
                if (!cls) {
                    Fail("the schema has no class " + m.className);
                    return std::nullopt;
                }
                auto kind = m.type == MemberType::Class ? Obj::Kind::Instance : Obj::Kind::ClassArray;
                return ResolveObject(slot.value, kind, cls, depth);
            }
            case MemberType::Int32:
            case MemberType::Boolean:
                break;
        }
        Fail("a reference where a primitive was expected");
        return std::nullopt;
    }

    // A view and two references into the caller's data, all of which must outlive the parser.
    std::string_view bytes_;
    const Schema& schema_;
    const Limits& limits_;
    std::size_t pos_ = 0;
    std::size_t failAt_ = 0;  // start of the record being parsed, for messages
    std::string error_;
    std::int32_t rootId_ = 0;
    std::unordered_set<std::int32_t> libraries_;
    std::unordered_map<std::int32_t, Obj> objects_;
    std::unordered_map<std::int32_t, const ClassSchema*> metadata_;
    std::size_t textBytes_ = 0;
    Value result_;
};

// ---- writing

class Writer {
public:
    Writer(const Schema& schema, std::string* error) : schema_(schema), error_(error) {}

    // Emits the header, one library record, the queued objects and the end record. Ids are handed
    // out in order of first mention, so the root gets 1 and the library 2. On failure the partial
    // output is dropped.
    std::optional<std::string> Run(const Value& root, std::string_view libraryName) {
        const ClassSchema* cls = schema_.Find(schema_.rootClass);
        if (!cls || root.kind != Value::Kind::Object)
            return Fail("the root is not an object of the root class");
        std::int32_t rootId = next_++;
        libraryId_ = next_++;
        Byte(kHeader);
        Int32(rootId);
        Int32(-1);
        Int32(1);
        Int32(0);
        Byte(kLibrary);
        Int32(libraryId_);
        String(libraryName);
        queue_.push_back({rootId, &root, {"", MemberType::Class, cls->name}});
        while (!queue_.empty()) {
            // Copied before the pop because popping destroys the front entry, and WriteObject
            // still needs it while it adds new entries at the back.
            Pending item = queue_.front();
            queue_.pop_front();
            if (!WriteObject(item)) return std::nullopt;
        }
        Byte(kMessageEnd);
        return std::move(out_);
    }

private:
    // An object whose id has been written in a reference but whose record is still to come. It
    // points into the caller's tree, which must stay unchanged until Run returns.
    struct Pending {
        std::int32_t id;
        const Value* value;
        MemberSchema type;
    };

    std::optional<std::string> Fail(const std::string& what) {
        if (error_) *error_ = what;
        return std::nullopt;
    }
    bool Refuse(const std::string& what) {
        Fail(what);
        return false;
    }

    void Byte(std::uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void Int32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    // Writes the length in the form Parser::String reads, low 7 bits first with the top bit set
    // while more follow: 300 becomes ac 02. The loop tests at the end so that an empty string
    // still writes its one zero byte.
    void String(std::string_view s) {
        std::size_t n = s.size();
        do {
            std::uint8_t b = n & 0x7f;
            n >>= 7;
            Byte(n ? (b | 0x80) : b);
        } while (n);
        out_.append(s);
    }

    // Writes the record for one queued item, choosing the form by its schema type. Nested objects
    // and arrays do not appear inside it: WriteMember leaves a reference and queues them.
    bool WriteObject(const Pending& item) {
        const Value& v = *item.value;
        if (item.type.type == MemberType::StringArray) {
            Byte(kArraySingleString);
            Int32(item.id);
            Int32(static_cast<std::int32_t>(v.items.size()));
            return WriteElements(v, {"", MemberType::String, ""});
        }
        const ClassSchema* cls = schema_.Find(item.type.className);
        if (!cls) return Refuse("no class " + item.type.className + " in the schema");
        if (item.type.type == MemberType::ClassArray) {
            Byte(kBinaryArray);
            Int32(item.id);
            Byte(0);
            Int32(1);
            Int32(static_cast<std::int32_t>(v.items.size()));
            Byte(kTypeClass);
            String(cls->name);
            Int32(libraryId_);
            return WriteElements(v, {"", MemberType::Class, cls->name});
        }
        // Members are matched by position, so the counts must agree before v.items is indexed with
        // the schema's member index below.
        if (v.items.size() != cls->members.size())
            return Refuse("an object of " + cls->name + " with the wrong member count");
        // The first instance of a class carries the full member list, and its object id then
        // serves as the metadata id for later instances, which write just the two ids and their
        // values.
        auto meta = metadataIds_.find(cls);
        if (meta != metadataIds_.end()) {
            Byte(kClassWithId);
            Int32(item.id);
            Int32(meta->second);
        } else {
            metadataIds_[cls] = item.id;
            WriteClassMetadata(item.id, *cls);
        }
        for (std::size_t i = 0; i < cls->members.size(); ++i) {
            if (!WriteMember(v.items[i], cls->members[i])) return false;
        }
        return true;
    }

    // The order must mirror Parser::ParseClassWithMembersAndTypes: all names, all type bytes, the
    // type details, then the id of the library the class belongs to.
    void WriteClassMetadata(std::int32_t id, const ClassSchema& cls) {
        Byte(kClassWithMembersAndTypes);
        Int32(id);
        String(cls.name);
        Int32(static_cast<std::int32_t>(cls.members.size()));
        for (const MemberSchema& m : cls.members) String(m.name);
        for (const MemberSchema& m : cls.members) Byte(TypeByte(m.type));
        for (const MemberSchema& m : cls.members) {
            if (m.type == MemberType::Int32) Byte(kPrimInt32);
            if (m.type == MemberType::Boolean) Byte(kPrimBoolean);
            if (m.type == MemberType::Class || m.type == MemberType::ClassArray) {
                String(TypeInfoName(m));
                Int32(libraryId_);
            }
        }
        Int32(libraryId_);
    }

    // Array elements: nulls are gathered into runs as a .NET writer does.
    bool WriteElements(const Value& array, const MemberSchema& element) {
        std::size_t nulls = 0;
        for (const Value& item : array.items) {
            if (item.kind == Value::Kind::Null) {
                ++nulls;
                continue;
            }
            FlushNulls(nulls);
            if (!WriteMember(item, element)) return false;
        }
        FlushNulls(nulls);
        return true;
    }

    // Picks the shortest record for the run: one null takes 1 byte, 2 to 255 take 2 bytes, and 256
    // or more take 5, since the count no longer fits in a byte. Zero writes nothing, and the
    // counter is reset for the caller.
    void FlushNulls(std::size_t& nulls) {
        if (nulls == 1) {
            Byte(kObjectNull);
        } else if (nulls > 1 && nulls < 256) {
            Byte(kNullMultiple256);
            Byte(static_cast<std::uint8_t>(nulls));
        } else if (nulls >= 256) {
            Byte(kNullMultiple);
            Int32(static_cast<std::int32_t>(nulls));
        }
        nulls = 0;
    }

    // Writes one member or element after checking its kind against the schema. Null is accepted
    // for strings, objects and arrays but refused for Int32 and Boolean, whose kind test comes
    // first.
    bool WriteMember(const Value& v, const MemberSchema& m) {
        switch (m.type) {
            case MemberType::Int32:
                if (v.kind != Value::Kind::Int32) return Refuse("member " + m.name + " is not an Int32");
                Int32(v.int32);
                return true;
            case MemberType::Boolean:
                if (v.kind != Value::Kind::Boolean) return Refuse("member " + m.name + " is not a Boolean");
                Byte(v.boolean ? 1 : 0);
                return true;
            default:
                break;
        }
        if (v.kind == Value::Kind::Null) {
            Byte(kObjectNull);
            return true;
        }
        if (m.type == MemberType::String) {
            if (v.kind != Value::Kind::String) return Refuse("member " + m.name + " is not a string");
            // Strings are shared by content, so equal text at two places is written once. The
            // entry takes the current next_, the same id written below before it advances; if the
            // text is already known, the new entry is discarded.
            auto [it, added] = strings_.try_emplace(v.text, WrittenString{next_, false});
            if (added) {
                Byte(kObjectString);
                Int32(next_++);
                String(v.text);
            } else {
                // The .NET writer spends one id the first time it meets a written string again.
                if (!it->second.seenAgain) ++next_;
                // If a string has id 3 and next_ is 4, its first repeat moves next_ to 5 and
                // further repeats leave it there.
                it->second.seenAgain = true;
                Byte(kMemberReference);
                Int32(it->second.id);
            }
            return true;
        }
        Value::Kind expected = m.type == MemberType::Class ? Value::Kind::Object : Value::Kind::Array;
        if (v.kind != expected) return Refuse("member " + m.name + " has the wrong kind of value");
        // The id is fixed now so that the reference can be written ahead of the object. Unlike
        // strings, objects are not shared: each occurrence in the tree gets a new id and record.
        std::int32_t id = next_++;
        Byte(kMemberReference);
        Int32(id);
        queue_.push_back({id, &v, m});
        return true;
    }

    const Schema& schema_;
    std::string* error_;
    std::string out_;
    std::int32_t next_ = 1;
    std::int32_t libraryId_ = 0;
    std::deque<Pending> queue_;
    // Keyed by the address that Schema::Find returns, so the schema's class list must not change
    // while writing.
    std::unordered_map<const ClassSchema*, std::int32_t> metadataIds_;
    struct WrittenString {
        std::int32_t id;
        bool seenAgain;
    };
    std::unordered_map<std::string, WrittenString> strings_;
};

}  // namespace

// Returns the first class with this name, or null if there is none. The pointer leads into classes
// and stays valid just while that vector is unchanged; Parser and Writer both use it as the
// identity of a class.
const ClassSchema* Schema::Find(std::string_view name) const {
    for (const ClassSchema& c : classes) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

Value Value::Of(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}
Value Value::Of(std::int32_t i) {
    Value v;
    v.kind = Kind::Int32;
    v.int32 = i;
    return v;
}
Value Value::OfBool(bool b) {
    Value v;
    v.kind = Kind::Boolean;
    v.boolean = b;
    return v;
}
// Members are held by position without names, so they must be in the schema's member order.
Value Value::Object(std::vector<Value> members) {
    Value v;
    v.kind = Kind::Object;
    v.items = std::move(members);
    return v;
}
// Elements go in the same items field that Object uses, so kind is what separates the two.
Value Value::Array(std::vector<Value> elements) {
    Value v;
    v.kind = Kind::Array;
    v.items = std::move(elements);
    return v;
}

// Returns an empty optional on failure and puts the reason in error, which may be null if the
// caller does not want it. The tree is built from copies of the strings, so it does not depend on
// bytes afterwards.
std::optional<Value> Read(std::string_view bytes, const Schema& schema, std::string* error,
                          const Limits& limits) {
    return Parser(bytes, schema, limits).Run(error);
}

// The class of the root is taken from the schema, not from the value, so root must hold the root
// class's members in order.
std::optional<std::string> Write(const Value& root, const Schema& schema, std::string_view libraryName,
                                 std::string* error) {
    return Writer(schema, error).Run(root, libraryName);
}

}  // namespace nrbf
