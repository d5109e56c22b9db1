#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Task.h"
#include "formats/LanguageSelectionData.h"
#include "formats/SequenceNames.h"
#include "player/data/ProcedureDataSource.h"
#include "player/data/SequenceData.h"
#include "player/data/SequenceDataSource.h"
#include "player/flow/CameraFocusController.h"
#include "player/video/CustomVideoPlayer.h"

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
//
// A run: SetCurrentProcedureData picks the procedure, Update_currentProcedureData_For_OptionalSelection
// rebuilds its flows with the user's option choices, SetCurrentSequencList lists the records of the
// flow in the run's direction, SetCurrentSequenceData puts one of them on show and EnableContent
// shows one of its steps. Flow members with no record in the data source are left out of the list
// (logged once per member), and a stored option choice outside its entry's options reads as the
// first option. While a sequence is on show, a phone laid flat for one second with its model target
// not tracked plays the step's clip (CheckSequenceVideoAvailablity, every frame).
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

    // The state of a run.
    ProcedureData* currentProcedureData = nullptr;       // in procedureSource
    ProcedureUI* currentProcedureUIData = nullptr;       // in procedureSource
    std::vector<Content>* currentContentList = nullptr;  // currentSequenceData's own steps
    std::vector<SequenceData*> currentSequenceList;      // records of the current flow, in playing order
    Ref<GameObject> currentObject;                       // content object of the step on show
    Content* currentContent = nullptr;                   // the step on show (its nested step, if any)
    Ref<GameObject> tagContentObj;                       // shared tag placed on tagged steps, or none
    bool isVideoAllowedToPlay = false;
    bool isSequeceVideoPlaying = false;
    Ref<GameObject> sequenceVideoObj;            // the panel of the phone-down video
    Ref<CustomVideoPlayer> sequenceVideoPlayer;  // the player of that panel
    TaskHandle sequenceVideoCoroutine;
    Ref<GameObject> videoContentObj;  // full-screen step video; carries a FullScreenVideoPlayer
    float xacc = 0, yacc = 0;         // device acceleration last read by the phone-down check (g)
    bool isRemovalEnabled = true;
    std::map<std::string, int> procedureOptionsChooseList;  // option chosen per entry name
    // The option stored for `sequence` among `optionCount`; the first when none is stored or the
    // stored one is not among them (a stale or foreign index), as the flows read it.
    int ChosenOption(const std::string& sequence, std::size_t optionCount) const;
    std::shared_ptr<Material> customUIMatImg, customUIMatTxt;
    // AR model-target tracking (ControlFlowTracking.cpp).
    std::string currentTargetName;     // target whose data set was requested last; empty at a sequence start
    Ref<GameObject> currentTargetObj;  // the model-target object shown now, or none
    Ref<GameObject> arCameraObj;       // carries the AR SDK's camera behaviour
    Ref<GameObject> uICameraObj;       // the camera while no AR view is on show
    Ref<CameraFocusController> camFocusController;
    bool isTargetFound = false;
    // The step and nested step last shown by EnableContent; the phone-down event reports them.
    int shownContentIndex = 0;
    int shownNestedIndex = 0;

    void SetCurrentProcedureData(int procedureID);
    // Rebuilds both flows of the current procedure from its module data record and the option
    // choices; a procedure the scene configured (no entry list) keeps its flows.
    void Update_currentProcedureData_For_OptionalSelection();
    void SetCurrentSequencList(bool isRemoval);
    void SetCurrentSequenceData(int sequenceID);
    // True when the entry at the run's sequence position offers options.
    bool Check_CurrentSequenceHave_OptionList(int currentSequenceIndex) const;
    void Disable_PreviousSequence();
    void DisableAllContent();
    void EnableContent(int contentIndex, int nestedContentIndex);
    void AssignCustomUIMat();
    // Whether the skip button of an optional sequence shows: on its first step, at every position
    // of a removal flow but the last and of an installation flow but the first.
    static bool OptionalSequenceButtonShown(bool isOptional, int contentIndex, bool isRemoval,
                                            int sequenceIndex, int flowLength);
    void CheckSequenceVideoAvailablity();
    Task PlayVideo();
    void PlaySequneceVideo();
    void StopSequenceVideo();

    // AR model-target tracking, over the current ArTracker (ControlFlowTracking.cpp). With no
    // tracker, or one not yet initialised, data sets are neither loaded nor removed and the target
    // objects still switch, so steps show their content unanchored.
    void ActivateCurrentViewCamera(bool isArview);
    void ModelTargetActive_Handler(GameObject* target);
    void Active_ModelTarget(GameObject* target);
    void ActivateTarget(const std::string& dataSetName);
    Task ActiveTargetDataSet(std::string loadThisDataset, std::function<void()> status);
    Task DeactivateTargetDataSet(std::function<void()> callBack);
    void ActiveCurrentTarget(GameObject* target);
    void ARBut();
    void GuidViewMode_ChangeActiveStatus(bool status);
    void StopTracking();
    Task TurnOffTracking();
    void TargetFound();
    void TargetLost();
    // The data set description of a target in the open package: the model directory + the model's
    // (or the current type's) name without white space + "/" + name + ".xml". None when there is no
    // package or model, or when a name is not one plain file name or the path leads outside the
    // model directory (names come from downloaded content). `built`, when given, receives the path
    // as built from the names, refused or not.
    std::optional<std::string> TargetDataSetPath(const std::string& targetName,
                                                 std::string* built = nullptr) const;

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
    // The name the step screen shows over `sequence`'s steps: the name of the variant playing in
    // its place, or its own. The record keeps its own name, because choices and events are keyed
    // by it.
    const std::string& SequenceNameOnShow(const SequenceData& sequence) const;
    ProcedureUIData* GetCurrentProcedureUI();

    template <class V>
    void Fields(V& v) {
        v("procedureSource", procedureSource);
        v("sequenceSource", sequenceSource);
        v("videoDirpath", videoDirpath);
        v("tagContentObj", tagContentObj);
        v("sequenceVideoObj", sequenceVideoObj);
        v("sequenceVideoPlayer", sequenceVideoPlayer);
        v("videoContentObj", videoContentObj);
    }

protected:
    void Awake() override { Instance = this; }
    void Update() override { CheckSequenceVideoAvailablity(); }

private:
    void MergeSteps(Content& c, const SequenceStepsData& t, const SequenceStepsData* english);

public:
    // The most one text of a step (title, instruction, caution, flag) holds once merged: a step's
    // words fit on its card many times over, while a module data file with megabytes in one step
    // would otherwise be laid out and drawn whole. Longer texts are cut (at a character boundary)
    // with a log line naming the step.
    static constexpr std::size_t kMaxStepTextBytes = 16 * 1024;

private:
    void SetClipUrls(std::vector<Content>& steps, const std::vector<SequenceStepsData>& english);
    std::string ClipUrl(const std::string& clipName) const;
    void HideStep(const Content& c);
    // Writes the sequence's tag text into the text widgets under `holder` (the step screen keeps them).
    void ShowTagText(GameObject* holder);
    std::set<SequenceNames> loggedMissing;
    // Each record's own content from before a variant first played in its place.
    std::map<const SequenceData*, SequenceData> originalSequences;
    // The name of the variant each record plays in place of its own content, while it plays one.
    std::map<const SequenceData*, std::string> variantNames;
    bool videoTaskHeld = false;  // sequenceVideoCoroutine started and not yet stopped
    // Model-target behaviours whose found / lost notifications reach TargetFound / TargetLost.
    void BindTargetNotifications();
    std::vector<Ref<Component>> boundTargets;
};
