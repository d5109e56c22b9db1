/*
 * Turns the language text linked into the program into English lists keyed by block number. The
 * first lookup parses it and later lookups share that map. A failed parse is logged once and
 * leaves the map empty, so every lookup then gives null.
 */
#include "formats/BuiltInTexts.h"

#include <map>
#include <string_view>

#include "codec/Json.h"
#include "core/Debug.h"
#include "formats/LanguageSourceData.h"

// The text of samples/language.json, put into the build by the localisation folder's build script.
extern const char kBuiltInLanguageFile[];

namespace {

std::map<int, std::vector<std::string>> ReadEnglishBlocks() {
    std::map<int, std::vector<std::string>> blocks;
    std::string error;
    auto file = JsonUtility::FromJson<LanguageSourceData>(std::string_view(kBuiltInLanguageFile), &error);
    if (!file) {
        Debug::LogError("BuiltInTexts: the built-in language file cannot be read: " + error);
        return blocks;
    }
    // Only language id 0 is kept. When two panels carry the same id, emplace keeps the first and
    // ignores the later one.
    for (const LanguageData& language : file->languageList)
        if (language.languageId == 0)
            for (const PanelData& panel : language.panelList)
                blocks.emplace(panel.panelID, panel.panelDataList);
    return blocks;
}

}  // namespace

const std::vector<std::string>* BuiltInTexts::English(LanguageEnum block) {
    // Built once and never changed afterwards, so returned pointers stay valid while the program
    // runs normally.
    static const std::map<int, std::vector<std::string>> blocks = ReadEnglishBlocks();
    auto it = blocks.find(static_cast<int>(block));
    return it == blocks.end() ? nullptr : &it->second;
}
