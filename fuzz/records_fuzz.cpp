// Records read from text: the walking reader and the document reader must agree on every input,
// value for value, warning for warning, and on whether it is refused and why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "codec/Json.h"

namespace {

enum class Mode : std::int16_t { Off = 0, On = 3 };

// A record without nested containers of its own; Record holds it both as an optional and in a
// vector, so the same mapping is read in both places.
struct Leaf {
    std::string name;
    std::int32_t id = 0;
    std::optional<bool> flag;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("id", id);
        v("flag", flag);
    }
};

// Every kind of field the mapping knows, and a record that nests itself.
struct Record {
    std::string text = "t";
    bool on = false;
    std::uint8_t small = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    float f = 0;
    double d = 0;
    Mode mode = Mode::Off;
    std::vector<int> ints;
    std::vector<bool> bits;
    std::vector<std::vector<std::string>> grid;
    std::optional<Leaf> leaf;
    std::vector<Leaf> leaves;
    Vector3 position;
    // A vector of the type still being defined is allowed here, and it lets the input choose how
    // deep the records nest.
    std::vector<Record> children;
    template <class V>
    void Fields(V& v) {
        v("text", text);
        v("on", on);
        v("small", small);
        v("big", big);
        v("huge", huge);
        v("f", f);
        v("d", d);
        v("mode", mode);
        v("ints", ints);
        v("bits", bits);
        v("grid", grid);
        v("leaf", leaf);
        v("leaves", leaves);
        v("position", position);
        v("children", children);
    }
};

// What one way of reading made of the input. Record has no comparison of its own, so the result is
// kept as its JSON text.
struct Outcome {
    bool ok = false;
    std::string record;
    std::vector<std::string> warnings;
    std::string error;
    // Comparing every member means that two refusals are equal only if their error texts match,
    // along with the warnings gathered before them.
    bool operator==(const Outcome&) const = default;
};

// Reads in two steps, first text to JsonValue and then JsonValue to Record. Text that is no JSON
// ends after the first step, with the parser's error and no warnings.
Outcome ByDocument(std::string_view text, bool tolerant) {
    Outcome o;
    auto j = JsonUtility::Parse(text, &o.error);
    if (!j) return o;
    auto r = tolerant ? JsonUtility::FromJsonValueTolerant<Record>(*j, o.warnings, &o.error)
                      : JsonUtility::FromJsonValue<Record>(*j, &o.error);
    o.ok = r.has_value();
    if (r) o.record = JsonUtility::ToJson(*r);
    return o;
}

// Reads the same text straight into a Record, without a JsonValue in between at this level. Its
// Outcome is filled like ByDocument's, so the two can be compared whole.
Outcome ByText(std::string_view text, bool tolerant) {
    Outcome o;
    auto r = tolerant ? JsonUtility::FromJsonTolerant<Record>(text, o.warnings, &o.error)
                      : JsonUtility::FromJson<Record>(text, &o.error);
    o.ok = r.has_value();
    if (r) o.record = JsonUtility::ToJson(*r);
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    const std::string_view text = fuzzing::AsText(data, size);
    for (bool tolerant : {false, true}) {
        const Outcome document = ByDocument(text, tolerant);
        const Outcome walked = ByText(text, tolerant);
        if (!(walked == document))
            fuzzing::Violated(std::string(tolerant ? "tolerant" : "strict") +
                              " read from text differs from the document reader's: " + walked.record + " / " +
                              document.record + " / " + walked.error + " / " + document.error);
    }
    // Both records start from the same defaults, so a difference afterwards comes from the two
    // overwrites.
    Record overwritten, byDocument;
    std::string e1, e2;
    const bool a = JsonUtility::FromJsonOverwrite(text, overwritten, &e1);
    auto j = JsonUtility::Parse(text, &e2);
    // Text that does not parse leaves byDocument at its defaults and b false. For the input "{"
    // the overwrite from text must therefore also return false, give the same error and leave a
    // record that writes out as a default one.
    const bool b = j && JsonUtility::FromJsonValueOverwrite(*j, byDocument, &e2);
    // The records are compared after a refusal too, so whatever a failed overwrite has already
    // changed must be the same on both sides.
    if (a != b || JsonUtility::ToJson(overwritten) != JsonUtility::ToJson(byDocument) || e1 != e2)
        fuzzing::Violated("overwrite from text differs from the document reader's");
    return 0;
}
