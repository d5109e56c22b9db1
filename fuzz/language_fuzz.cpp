// The language file: parsed, then checked for the blocks the panels are indexed by.
#include "FuzzSupport.h"
#include "localisation/LanguageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    std::string error;
    auto file = LanguageManager::ParseLanguageFile(fuzzing::AsText(data, size), &error);
    if (!file) {
        if (error.empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    LanguageManager::IndexingProblem(*file);
    return 0;
}
