// A package's module data file, read as the app reads it when a model opens.
#include "FuzzSupport.h"
#include "formats/ModelSourceData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    auto parsed = ModelSourceData::Parse(fuzzing::AsText(data, size));
    // "failed" is what a refusal that gave no reason reads as.
    if (!parsed && parsed.ErrorText() == "failed") fuzzing::Violated("refused without a reason");
    return 0;
}
