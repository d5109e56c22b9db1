#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "engine/Task.h"
#include "formats/LanguageData.h"
#include "formats/LanguageEnum.h"
#include "formats/LanguageSourceData.h"
#include "formats/PanelData.h"
#include "kit/Singleton.h"

// Fetches and keeps the language file, keeps the chosen language in the stored preferences
// ("LanguageID") and hands out the current language's text blocks.
//
// Start-up fetches the file beside the catalogue, and the first panel waits for it to settle (see
// WaitForLanguageData), so it opens in the chosen language when the file arrives. A fetched file is
// checked before it replaces the stored copy, so the copy on disk is always the last good file. A
// file that cannot be indexed (no language 0, a language id or a block id given twice) is refused
// whole, like one that is not JSON or not a language file. When no good file can be had (no
// answer, an HTTP error, a refused file), the stored copy of an earlier run is used, or, without
// one, the panels keep the scene's own texts: the language host never keeps the user on the logo,
// and no pop-up is raised for it (the catalogue's retry pop-up is the one start-up shows).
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
    // Fetches, checks, stores and applies the language file. On a failure the language data in use
    // stays; before any was read, the stored copy of an earlier run is read instead, if good.
    Task FetchLanguageData();
    // Runs until the fetch under way (if any) has settled, or kFirstPanelWaitSeconds have passed;
    // then, with the file still on its way, falls back as a failed fetch would (the fetch goes on
    // and applies the file when it comes). The catalogue fetch awaits it before the first panel.
    Task WaitForLanguageData();
    static constexpr double kFirstPanelWaitSeconds = 10;
    // Starts FetchLanguageData again (does nothing while a fetch is under way).
    void RetryBut();
    // Reads the stored file (the last good copy), when present, and makes the stored language
    // current. False (and nothing changed) when the file is missing, malformed or cannot be indexed.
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

    // Ok when `data` can be indexed; otherwise why not (no language 0, a repeated languageId, a
    // repeated panelID within a language).
    static Result<void> CheckIndexing(const LanguageSourceData& data);
    // The language file in `text`: an object with a language list; anything else is refused whole
    // with the reason. Inside it a value of the wrong type reads as absent, with one line saying where.
    static Result<LanguageSourceData> ParseLanguageFile(std::string_view text);

protected:
    void Awake() override;
    void Start() override;

private:
    void ApplySettings();
    // The file at `path`, parsed and indexable; none (and a log line saying why) otherwise.
    std::optional<LanguageSourceData> LoadFile(const std::string& path) const;
    // Applies a downloaded file and moves it over the stored copy, when it is a good one.
    bool TakeDownloadedFile(const std::string& download);
    void FallBackToStoredCopy();
    void Apply(LanguageSourceData data);

    bool settingsApplied = false;
    bool isFetching = false;
};
