// The language file: parsed, then checked for the blocks the panels are indexed by.
#include "FuzzSupport.h"
#include "localisation/LanguageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::QuietLogs();
    auto file = LanguageManager::ParseLanguageFile(fuzzing::AsText(data, size));
    if (!file) {
        if (file.ErrorText().empty()) fuzzing::Violated("refused without a reason");
        return 0;
    }
    auto indexed = LanguageManager::CheckIndexing(*file);
    if (!indexed && indexed.ErrorText().empty()) fuzzing::Violated("not indexable without a reason");
    return 0;
}
