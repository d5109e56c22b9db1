// The catalogue file, read as the app reads it after a fetch.
#include "FuzzSupport.h"
#include "catalogue/JsonManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    auto catalogue = JsonManager::ParseCatalogue(fuzzing::AsText(data, size));
    if (!catalogue && catalogue.ErrorText().empty()) fuzzing::Violated("refused without a reason");
    return 0;
}
