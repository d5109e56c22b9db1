// The JSON reader under every downloaded or stored JSON file: it either parses or refuses, and what
// it accepts writes back to text that parses to the same value.
#include "FuzzSupport.h"
#include "codec/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::string error;
    std::optional<JsonValue> value = JsonUtility::Parse(fuzzing::AsText(data, size), &error);
    if (!value) {
        if (error.empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    std::string again = value->dump();
    std::optional<JsonValue> reread = JsonUtility::Parse(again, &error);
    if (!reread || *reread != *value) fuzzing::Violated("written text does not read back to the same value");
    return 0;
}
