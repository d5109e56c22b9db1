// A package's module data file, read as the app reads it when a model opens.
#include "FuzzSupport.h"
#include "formats/ModelSourceData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::string error;
    std::optional<ModelSourceData> parsed = ModelSourceData::Parse(fuzzing::AsText(data, size), &error);
    if (!parsed && error.empty()) fuzzing::Violated("refused without a reason");
    return 0;
}
