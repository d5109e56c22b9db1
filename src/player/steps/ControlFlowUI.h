#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "formats/SequenceSteps.h"
#include "player/data/PanelNameEnum.h"
#include "player/data/StepsButData.h"
#include "player/flow/StepDisplay.h"
#include "player/steps/NestedButManager.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

struct SequenceData;
struct RunStateRecord;

// The step screen of the procedure scene and the run's position in it: which sequence of the
// flow (currentSequenceIndex), which step of it (currentContentIndex) and which nested step of that
// step (nestedContentIndex). ControlFlowManager shows the step these name; this class moves them on
// the screen's buttons and switches panels when a sequence or the whole flow ends.
//
// Moving forward walks the nested steps of a step before the next step; moving back walks them
// backwards and enters a step with nested steps at its last one. Passing the last step of a
// sequence returns to the navigation panel with the next sequence selected, or ends the flow on
// the end panel: the procedure end panel after a removal, the system-board diagnostics panel after
// the installation of a system board (RemoveMotherBoard), the diagnostics panel after any other
// installation. currentSequenceIndex then names one past the last sequence until a closing panel's
// back control returns to navigation (ReturnToNavigation).
//
// The row of step buttons shows one button per step, in step order, taken from stepsButtonList by
// step kind. A sequence that needs more buttons of a kind than the list holds (a kind without a
// button, or two steps of one kind) gets them from stepButtonBuilder when it starts, so every step
// has its own button. isCurrentContentActive is set whenever the step on show has nested steps,
// however it was reached, so the last step of a sequence walks its nested steps too.
class ControlFlowUI : public StepDisplay {
    FX_COMPONENT(ControlFlowUI)
public:
    static inline Ref<ControlFlowUI> Instance;

    // The face answers with Instance from the first step screen made on.
    ControlFlowUI() {
        lookup_ = [] { return static_cast<StepDisplay*>(Instance.get()); };
    }

    Ref<GameObject> sequeneEndPanel;
    Ref<Text> sequenceTxt;
    Ref<Text> currentProcedureTxt;
    Ref<Text> currentSequenceTxt;
    Ref<Text> currentStepNameTxt;
    Ref<Text> precaustionDataTxt;
    Ref<Text> modelNameTxt;
    Ref<GameObject> sequence_frwdButObj, sequence_BackwardButObj;
    Ref<GameObject> content_FrwdButObj, content_BackwardButObj;

    int currentContentIndex = 0;
    int nestedContentIndex = 0;
    bool isCurrentContentActive = false;

    std::vector<StepsButData> stepsButtonList;
    Ref<GameObject> contentButParent;
    std::vector<StepsButData> currentStepsButList;
    Ref<GameObject> caustionPanel;
    Ref<Text> caustionTxt;
    Ref<NestedButManager> nestedButManagerRef;

    // Builds one more step button of a kind in the row `contentButParent` (set by the scene's
    // builder); returns the new entry, whose butObj carries a StepsButton.
    std::function<StepsButData(SequenceSteps kind, GameObject* row)> stepButtonBuilder;

    void ResetAll();
    void Load_SequenceContentPanel();
    void Init_Procedure(bool isRemoval);
    void EnableSequenceData();
    void ContentForwardBut();
    void Content_BackWardBut();
    void Sequence_ForWardBut();
    void Sequence_BackWardBut();
    void OptionalSequenceBut();
    void ContentProcedurecloseBut();
    void ProcedureEnd_BackwardBut();
    void InstallBut();
    void RemovalBut();

    void EnableContentButtons();
    void ResetContentButtons();
    void ContentButtonActiveStatus(SequenceSteps kind, int orderNumber);
    void SetStepName(int stepCount) override;
    void SetStepName(const std::string& text) override;
    void SetTagName(const std::string& text) override;
    void CaustionPanelUpdate(bool isEnable, const std::string& text) override;
    void SelectNestedStep(int index) override;
    // Moves the nested-step buttons' row under the button of the step on show.
    void SetNestedParentPosition(RectTransform* row);
    void UpdateSequenceTxt(const std::string& text) override;
    void SetPreCaustionDataTxt(const std::string& text) override;
    void UpdateCurrentSequeneTxt(const std::string& text);
    void UpdateSequenceUI();

    // The panel that ends the current flow.
    static PanelNameEnum EndPanel();
    // Opens the step screen where a kept run stood: its procedure, options and flow, the sequence
    // (playing the alternative part chosen for it) and the step and nested step. A step or nested
    // step the sequence no longer has starts the sequence at its first step; false, with nothing
    // changed on screen, when the procedure or the sequence is not there any more.
    bool ContinueRun(const RunStateRecord& run);
    // Back from a closing panel to the navigation panel as it was left, with the last sequence
    // selected again: the sequence index steps back by one (never below 0), every panel is hidden
    // and the navigation panel's object is shown without loading it.
    void ReturnToNavigation();

    template <class V>
    void Fields(V& v) {
        v("procedureContent", procedureContent);
        v("sequeneEndPanel", sequeneEndPanel);
        v("sequenceTxt", sequenceTxt);
        v("currentProcedureTxt", currentProcedureTxt);
        v("currentSequenceTxt", currentSequenceTxt);
        v("currentStepNameTxt", currentStepNameTxt);
        v("precaustionDataTxt", precaustionDataTxt);
        v("modelNameTxt", modelNameTxt);
        v("sequence_frwdButObj", sequence_frwdButObj);
        v("sequence_BackwardButObj", sequence_BackwardButObj);
        v("content_FrwdButObj", content_FrwdButObj);
        v("content_BackwardButObj", content_BackwardButObj);
        v("currentSequenceIndex", currentSequenceIndex);
        v("currentContentIndex", currentContentIndex);
        v("nestedContentIndex", nestedContentIndex);
        v("stepsButtonList", stepsButtonList);
        v("contentButParent", contentButParent);
        v("tagnameTxt", tagnameTxt);
        v("caustionPanel", caustionPanel);
        v("caustionTxt", caustionTxt);
        v("optionalSeqButObj", optionalSeqButObj);
        v("nestedButManagerRef", nestedButManagerRef);
    }

protected:
    void Awake() override { Instance = this; }

private:
    // Number of steps of the sequence on show.
    int StepCount() const;
    // Number of nested steps of step `index` of the sequence on show (0 without any).
    int NestedCount(int index) const;
    // Shows or hides the nested-step buttons and records whether the step on show has nested steps;
    // when it has, the buttons are set up for its kind and number of nested steps.
    void SetUpNestedSteps(int index);
    void HideNestedSteps();
    // Leaves the sequence on show after its last step or its skip: to navigation, or to the end
    // panel when it was the last sequence.
    void LeaveSequence();
    // Shows a step and keeps the run's position (RunState), so it can be continued later.
    void ShowStep(int contentIndex, int nestedIndex);
    void RememberRun();
    // The flow has ended: nothing left to continue.
    void ForgetRun();
    // Makes sure the row holds enough buttons of each kind for the steps of `sequence`.
    void EnsureStepButtons(const SequenceData& sequence);
    static void Show(const Ref<GameObject>& obj, bool shown);
    static void SetText(const Ref<Text>& widget, const std::string& text);
};
