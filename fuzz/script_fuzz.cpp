// The headless script parser: every line parses or is refused with its line number and reason.
#include "FuzzSupport.h"
#include "desktop/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    ScriptParseResult result = ParseScript(fuzzing::AsText(data, size));
    if (!result.ok() && !result.error.starts_with("line "))
        fuzzing::Violated("a refusal names no line: " + result.error);
    return 0;
}
