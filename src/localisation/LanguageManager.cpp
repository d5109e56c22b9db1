/*
 * Brings the language file from its host to the texts the panels show. A fetch writes to a side
 * file, LoadFile parses and checks it, Apply indexes the languages by id, and
 * UpdateLanguageSelectionData picks one and indexes its blocks, from which Get_PanelData answers.
 * Whether currentLangPanelDict holds a value doubles as the mark that a file has been read, so
 * lookups and fallbacks both turn on it. The chosen id lives in PlayerPrefs, apart from the
 * language in use.
 */
#include "localisation/LanguageManager.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "codec/Json.h"
#include "core/Debug.h"
#include "core/Result.h"
#include "engine/Time.h"
#include "kit/AppSettings.h"
#include "kit/ConstantVariable.h"
#include "kit/FetchToFile.h"
#include "localisation/LanguageTextHolder.h"
#include "storage/FileSystem.h"
#include "storage/PlayerPrefs.h"
#include "ui/Text.h"

// A language file is an object with a language list; anything else is refused whole. Inside it, a
// value of the wrong type only costs that value: it reads as absent, with one line saying where.
Result<LanguageSourceData> LanguageManager::ParseLanguageFile(std::string_view text) {
    // An empty array passes here and is turned down later by CheckIndexing, for want of a language
    // 0.
    const auto hasLanguageList = [](const JsonTopLevel& top) -> Result<void> {
        if (top.document != JsonKind::Object || top.Member("languageList") != JsonKind::Array)
            return Fail("no languageList at the top level");
        return Result<void>::Ok();
    };
    std::vector<std::string> warnings;
    std::string error;
    auto data = JsonUtility::FromJsonTolerant<LanguageSourceData>(text, warnings, &error, hasLanguageList);
    for (const std::string& warning : warnings) Debug::Log("Language file: " + warning);
    if (!data) return Fail(error);
    return std::move(*data);
}

void LanguageManager::Awake() {
    Singleton<LanguageManager>::Awake();
    if (!IsRegistered()) return;
    languageLocalPath = FileSystem::DataFile("/VornFixlane.json").string();
}

void LanguageManager::Start() {
    if (!IsRegistered()) return;
    // A fetch begun before Start has already applied the settings.
    if (!settingsApplied) ApplySettings();
}

void LanguageManager::ApplySettings() {
    languageFileUrl = AppSettings::LanguageFileUrl() + kLanguageFileName;
    settingsApplied = true;
}

Result<void> LanguageManager::CheckIndexing(const LanguageSourceData& data) {
    std::set<int> languageIds;
    for (const LanguageData& language : data.languageList) {
        // Apply fills its map with emplace, which keeps the first entry of an id, so a repeat
        // would be dropped unseen. Ids 0, 1, 1 fail at the third entry.
        if (!languageIds.insert(language.languageId).second)
            return Fail("language id " + std::to_string(language.languageId) + " is given twice");
        // Started afresh for each language: block 3 may appear in languages 0 and 1, but not twice
        // in either.
        std::set<int> panelIds;
        for (const PanelData& panel : language.panelList)
            if (!panelIds.insert(panel.panelID).second)
                return Fail("block " + std::to_string(panel.panelID) + " is given twice in language " +
                            std::to_string(language.languageId));
    }
    if (!languageIds.count(0)) return Fail("there is no language 0");
    return Result<void>::Ok();
}

Task LanguageManager::FetchLanguageData() {
    // One fetch at a time, since two would write the same download file.
    if (isFetching) co_return;
    if (!settingsApplied) ApplySettings();
    isFetching = true;
    // The task may run on another manager and outlive this one.
    Ref<LanguageManager> self(this);
    // Clears the flag on every way out of the coroutine. It stays set while the file is applied or
    // the fallback runs, so WaitForLanguageData sees the fetch end only once the data has settled.
    struct FetchingFlag {
        Ref<LanguageManager> owner;
        ~FetchingFlag() {
            if (LanguageManager* m = owner.get()) m->isFetching = false;
        }
    } fetching{self};

    // Fetched beside the stored copy and checked before it replaces it, so the copy on disk is
    // always the last good file.
    const std::string download = languageLocalPath + ".download";
    bool stored = false;
    co_await FetchToFile(languageFileUrl, download, "Language file", stored);
    // The manager may have gone during the wait, so no member may be touched before this test.
    if (!self) co_return;
    if (stored && TakeDownloadedFile(download)) co_return;
    FileSystem::Delete(download);
    FallBackToStoredCopy();
}

Task LanguageManager::WaitForLanguageData() {
    Ref<LanguageManager> self(this);
    const double until = Time::time() + kFirstPanelWaitSeconds;
    while (self && self->isFetching && Time::time() < until) co_await NextFrame{};
    // The loop ends when the manager is gone, the fetch has settled or time is up; only the last
    // goes on to the fallback. A wait begun at 3.5 s gives up at 13.5 s.
    if (!self || !self->isFetching) co_return;
    Debug::LogError("Language file: still on its way after " + std::to_string(int(kFirstPanelWaitSeconds)) +
                    " s; the first panel opens without it");
    self->FallBackToStoredCopy();
}

void LanguageManager::RetryBut() {
    if (isFetching) return;
    StartCoroutine(FetchLanguageData());
}

// Changes no member, so a refused file leaves the language data in use as it was.
std::optional<LanguageSourceData> LanguageManager::LoadFile(const std::string& path) const {
    std::string error;
    auto bytes = FileSystem::ReadAllBytes(path, &error);
    if (!bytes) {
        Debug::LogError("Language file: cannot read " + path + ": " + error);
        return std::nullopt;
    }
    auto parsed = ParseLanguageFile(*bytes);
    if (!parsed) {
        Debug::LogError("Language file: not a language file: " + parsed.ErrorText());
        return std::nullopt;
    }
    if (auto indexed = CheckIndexing(*parsed); !indexed) {
        Debug::LogError("Language file: cannot be indexed: " + indexed.ErrorText());
        return std::nullopt;
    }
    return std::move(parsed).Value();
}

bool LanguageManager::TakeDownloadedFile(const std::string& download) {
    auto parsed = LoadFile(download);
    if (!parsed) return false;
    std::error_code ec;
    std::filesystem::rename(download, languageLocalPath, ec);
    // A failed move is only logged: the parsed data is still applied for this run, and the result
    // says that it was taken, not that it was stored.
    if (ec) Debug::LogError("Language file: cannot store " + languageLocalPath + ": " + ec.message());
    Apply(std::move(*parsed));
    return true;
}

void LanguageManager::FallBackToStoredCopy() {
    // When a timed-out wait has already read the stored copy, a fetch that fails later ends here.
    if (IsLanguageFileRead()) {
        Debug::Log("Language file: the language data in use stays");
        return;
    }
    if (FileSystem::FileExists(languageLocalPath) && ReadLanguage_Details()) {
        Debug::Log("Language file: using the copy stored by an earlier run");
        return;
    }
    Debug::Log("Language file: none could be had; the panels keep their own texts");
}

bool LanguageManager::ReadLanguage_Details() {
    if (!FileSystem::FileExists(languageLocalPath)) return false;
    auto parsed = LoadFile(languageLocalPath);
    if (!parsed) return false;
    Apply(std::move(*parsed));
    return true;
}

void LanguageManager::Apply(LanguageSourceData data) {
    languageSourceData = std::move(data);
    // Emplace never overwrites, so entries of an earlier file would survive without this.
    languageDataDict.clear();
    for (const LanguageData& language : languageSourceData.languageList)
        languageDataDict.emplace(language.languageId, language);
    // Marks the file as read, so the language below can be made current.
    currentLangPanelDict.emplace();
    UpdateLanguageSelectionData(Get_CurrentLanguageID());
}

int LanguageManager::Get_CurrentLanguageID() const {
    return PlayerPrefs::GetInt(ConstantVariable::LanguageSelectionKey, 0);
}

// Only stores the choice; the texts in use change when UpdateLanguageSelectionData or
// Refresh_LanguageData runs.
void LanguageManager::Set_LanguageID(int id) {
    PlayerPrefs::SetInt(ConstantVariable::LanguageSelectionKey, id);
    PlayerPrefs::Save();
}

bool LanguageManager::Check_LanguageKeyAvaiable() const {
    return PlayerPrefs::HasKey(ConstantVariable::LanguageSelectionKey);
}

void LanguageManager::UpdateLanguageSelectionData(int id) {
    if (!IsLanguageFileRead()) return;
    auto it = languageDataDict.find(id);
    // With languages 0, 1 and 2 in the file, a stored 7 selects language 0 and remains stored.
    if (it == languageDataDict.end()) it = languageDataDict.find(0);
    // A file is only taken once it has a language 0.
    if (it == languageDataDict.end()) return;
    currentLanguageData = it->second;
    std::map<int, PanelData> blocks;
    for (const PanelData& panel : currentLanguageData.panelList) blocks.emplace(panel.panelID, panel);
    currentLangPanelDict = std::move(blocks);
}

void LanguageManager::Refresh_LanguageData() {
    UpdateLanguageSelectionData(Get_CurrentLanguageID());
}

// Hands out a copy, so a later change of language leaves the caller's strings alone.
std::optional<std::vector<std::string>> LanguageManager::Get_PanelData(LanguageEnum block) const {
    if (!currentLangPanelDict) return std::nullopt;
    auto it = currentLangPanelDict->find(static_cast<int>(block));
    if (it == currentLangPanelDict->end()) return std::nullopt;
    return it->second.panelDataList;
}

// With language 2 current, ids {0, 1} give true and {0, 2} give false; language 0 gives false even
// for an empty list.
bool LanguageManager::CheckProductModelLanguageAvailblity(const std::vector<int>& ids) const {
    const int current = CurrentLanguageId();
    if (current == 0) return false;
    for (int id : ids)
        if (id == current) return false;
    return true;
}
