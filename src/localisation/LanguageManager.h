#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/Singleton.h"
#include "engine/Task.h"
#include "localisation/LanguageData.h"
#include "localisation/LanguageEnum.h"
#include "localisation/LanguageSourceData.h"
#include "localisation/PanelData.h"

// Fetches and keeps the language file, keeps the chosen language in the stored preferences
// ("LanguageID") and hands out the current language's text blocks.
//
// The fetch is the start-up's first request: its success stores and applies the file, then starts
// the catalogue fetch, so the first panel already speaks the chosen language. A file that cannot
// be indexed (no language 0, a language id or a block id given twice) is refused whole, like one
// that is not JSON or not a language file: nothing of it is applied and the retry pop-up shows.
class LanguageManager : public Singleton<LanguageManager> {
    FX_COMPONENT(LanguageManager)
public:
    // The name of the language file on its host.
    static constexpr const char* kLanguageFileName = "VornFixlane_3.json";

    // --- fields ---
    // The parsed language file; until one is read, the list configured in the scene.
    LanguageSourceData languageSourceData;
    // The language in use; until a file is read, the scene's value (its id counts as 0).
    LanguageData currentLanguageData;
    std::string languageLocalPath;  // persistent data directory + "/VornFixlane.json"
    std::string languageFileUrl;    // the language-file host + kLanguageFileName
    std::map<int, LanguageData> languageDataDict;
    // Blocks of the current language by panelID; none until a file is read.
    std::optional<std::map<int, PanelData>> currentLangPanelDict;

    // --- fetch ---
    // Fetches, stores and applies the language file, then starts the catalogue fetch as a task of
    // this manager. A failure raises the "Internet Connection Error" pop-up whose "Retry" runs
    // RetryBut; the language data in use stays as it was.
    Task FetchLanguageData();
    // Starts FetchLanguageData again (does nothing while a fetch is under way).
    void RetryBut();
    // Reads the stored file, when present, and makes the stored language current. False (and
    // nothing changed) when the file is missing, malformed or cannot be indexed.
    bool ReadLanguage_Details();
    bool IsFetching() const { return isFetching; }
    // True once a language file has been read this run.
    bool IsLanguageFileRead() const { return currentLangPanelDict.has_value(); }

    // --- stored choice ---
    // The stored "LanguageID", or 0 when none is stored.
    int Get_CurrentLanguageID() const;
    void Set_LanguageID(int id);
    bool Check_LanguageKeyAvaiable() const;

    // --- current language ---
    // Makes language `id` current, or language 0 when the file has no `id`. Does nothing before a
    // file is read.
    void UpdateLanguageSelectionData(int id);
    void Refresh_LanguageData();
    // The current language's texts for `block`; none before a file is read or when the language
    // has no such block.
    std::optional<std::vector<std::string>> Get_PanelData(LanguageEnum block) const;
    // True when the current language is not the default one and is missing from `ids` (a model
    // whose content lacks the chosen language). False before a file is read.
    bool CheckProductModelLanguageAvailblity(const std::vector<int>& ids) const;
    // The id of the language in use (0 until a file is read).
    int CurrentLanguageId() const { return IsLanguageFileRead() ? currentLanguageData.languageId : 0; }

    // Why `data` cannot be indexed (no language 0, a repeated languageId, a repeated panelID within
    // a language); none when it can.
    static std::optional<std::string> IndexingProblem(const LanguageSourceData& data);

protected:
    void Awake() override;
    void Start() override;

private:
    void ApplySettings();
    void ShowConnectionError();

    bool settingsApplied = false;
    bool isFetching = false;
};
