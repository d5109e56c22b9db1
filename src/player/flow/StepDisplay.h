#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "ui/Text.h"

// What the control flow asks of the procedure scene's step screen (ControlFlowUI, with the step
// screen's widgets above the flow): where the run stands, the texts of the step on show, the skip
// control, the area the step's parts are framed beside. ControlFlowUI derives from this face and
// keeps its class-wide Instance; Current() reads that same instance.
class StepDisplay : public Behaviour {
public:
    // The live step screen, or none.
    static StepDisplay* Current() { return lookup_ ? lookup_() : nullptr; }

    // The screen's content area: the step card, caution, step buttons and controls.
    Ref<GameObject> procedureContent;
    // The control that skips an optional sequence.
    Ref<GameObject> optionalSeqButObj;
    // The texts of the tag on show, filled by the flow before SetTagName.
    std::vector<Ref<Text>> tagnameTxt;
    // Which sequence of the flow is on show.
    int currentSequenceIndex = 0;

    // The step buttons up to step `stepCount`: earlier ones selected, that one highlighted.
    virtual void SetStepName(int stepCount) = 0;
    // The step title, in capitals.
    virtual void SetStepName(const std::string& text) = 0;
    virtual void SetTagName(const std::string& text) = 0;
    virtual void CaustionPanelUpdate(bool isEnable, const std::string& text) = 0;
    virtual void UpdateSequenceTxt(const std::string& text) = 0;
    virtual void SetPreCaustionDataTxt(const std::string& text) = 0;
    // The nested-step markers before `index` show as done, the others in the step's colour.
    virtual void SelectNestedStep(int index) = 0;

protected:
    // Set by the step screen when it is made.
    static inline StepDisplay* (*lookup_)() = nullptr;
};
