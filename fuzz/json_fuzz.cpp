// The JSON reader under every downloaded or stored JSON file: it either parses or refuses, and what
// it accepts writes back to text that parses to the same value. A document built by walking the
// text is the one the document reader builds from it.
#include "FuzzSupport.h"
#include "codec/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::string error;
    const std::string_view text = fuzzing::AsText(data, size);
    if (auto walked = json_detail::WalkDocument(text, JsonUtility::kMaxObjectKeys)) {
        auto document = json_detail::ParseByDocumentReader(text, nullptr, JsonUtility::kMaxObjectKeys);
        if (!document) fuzzing::Violated("the walk built a document the document reader refuses");
        if (*walked != *document || walked->dump() != document->dump())
            fuzzing::Violated("the walk built another document than the document reader");
    }
    std::optional<JsonValue> value = JsonUtility::Parse(text, &error);
    if (!value) {
        if (error.empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    std::string again = value->dump();
    std::optional<JsonValue> reread = JsonUtility::Parse(again, &error);
    if (!reread || *reread != *value) fuzzing::Violated("written text does not read back to the same value");
    return 0;
}
