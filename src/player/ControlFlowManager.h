#pragma once

#include <map>
#include <string>

#include "engine/Component.h"
#include "player/LanguageSelectionData.h"
#include "player/ProcedureDataSource.h"
#include "player/SequenceData.h"
#include "player/SequenceDataSource.h"
#include "player/SequenceNames.h"

// The player of the procedure scene: it merges a model's module data file into the module scene's
// records and holds the state of a procedure run.
//
// The merge (SetDataSource) runs once after the module scene has loaded. It takes the texts of the
// chosen language (the English block when the file has none for it), the clip names always from
// the English block ("vorn" when a name is empty), writes them into the scene's sequence and step
// records, and builds one procedure per procedure of the file. Texts of scene records the file does
// not mention stay as the scene gave them; file records with no scene record merge into nothing.
//
// Files that cannot be indexed are refused before anything is written, with the reason in
// lastMergeError: no English block, two blocks of one language, two sequences of one id in the
// English block, or a data source listing a sequence twice. A step list of the English block that
// is shorter than the chosen language's gives the surplus steps their own language's clip names. A
// procedure entry whose first option has no sequences adds no provisional flow entry for it.
class ControlFlowManager : public Behaviour {
    FX_COMPONENT(ControlFlowManager)
public:
    static inline Ref<ControlFlowManager> Instance;

    Ref<ProcedureDataSource> procedureSource;
    Ref<SequenceDataSource> sequenceSource;
    std::string videoDirpath;  // the model's clip directory, ending in "/"
    // The language block in use and the English one, inside AppManager's module data; valid while
    // that data is not replaced (a model stays open until the player is left).
    LanguageSelectionData* currentBundleData = nullptr;
    LanguageSelectionData* englishBundleData = nullptr;
    std::map<int, ProcedureSequenceData*> englishSequenuceDict;
    // The scene record of the sequence on show; it lives in sequenceSource.
    SequenceData* currentSequenceData = nullptr;
    std::string lastMergeError;

    // Merges AppManager's module data into the loaded module scene. False, with lastMergeError set
    // and nothing written, when the scene has not exactly one data source of each kind or the file
    // or the data source cannot be indexed.
    bool SetDataSource();
    bool GetBundle_LanguageData();
    void SetSequeunceJSONData();
    void SetProcedureJSONData();
    void SetDataFromExcel_Sequence(ProcedureSequenceData& s);
    void SetDataFromExcel_Procedure(const ProcedureModuleData& m);
    void AssignExcelSequenceDataValue(SequenceData& d, ProcedureSequenceData& s, bool isInstall);
    // The removal (isInstall false) or installation member for a file's sequence id; LockTarget
    // for ids outside 1 to 89.
    static SequenceNames GetSequenceEnumType(int sequenceID, bool isInstall);
    // Plays the variant `name` in place of the sequence on show: its tag, clip, model target,
    // outline, depth mask, steps and optional flag are copied into currentSequenceData, which is
    // returned (none when no sequence is on show; unchanged when `name` has no record).
    SequenceData* Assign_SequenceData(SequenceNames name);
    ProcedureUIData* GetCurrentProcedureUI();

    template <class V>
    void Fields(V& v) {
        v("procedureSource", procedureSource);
        v("sequenceSource", sequenceSource);
        v("videoDirpath", videoDirpath);
    }

protected:
    void Awake() override { Instance = this; }

private:
    void MergeSteps(Content& c, const SequenceStepsData& t, const SequenceStepsData* english);
    std::string ClipUrl(const std::string& clipName) const;
};
