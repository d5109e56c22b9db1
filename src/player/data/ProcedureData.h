#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Texture.h"
#include "formats/ProcedureModuleData.h"
#include "formats/ProcedureNames.h"
#include "formats/SequenceNames.h"

// One procedure as the merge of the module data file builds it: its removal flow and the
// installation flow (the removal flow reversed, in installation members).
struct ProcedureData {
    ProcedureNames procedureName = ProcedureNames::RemoveHardDrive;
    std::string procedureNameVal;
    std::vector<SequenceNames> sequenceFlowList;
    std::string procedureUIText;
    std::vector<SequenceNames> installFlowList;
    // The file's record, kept for building the flows again with the user's option choices.
    ProcedureModuleData procedureModuleData;

    template <class V>
    void Fields(V& v) {
        v("procedureName", procedureName);
        v("procedureNameVal", procedureNameVal);
        v("sequenceFlowList", sequenceFlowList);
        v("procedureUIText", procedureUIText);
        v("installFlowList", installFlowList);
        v("procedureModuleData", procedureModuleData);
    }
};

struct PreviewProcedureUI {
    std::string procedurePreviewName;

    template <class V>
    void Fields(V& v) {
        v("procedurePreviewName", procedurePreviewName);
    }
};

struct PreviewProcedureUIData {
    std::string stepName;
    std::shared_ptr<Sprite> stepSpr;

    template <class V>
    void Fields(V& v) {
        v("stepName", stepName);
        v("stepSpr", stepSpr);
    }
};

// One procedure card of the procedure panel.
struct ProcedureUI {
    std::string procedureName;  // the card's caption
    std::shared_ptr<Sprite> procedureSprite;
    std::shared_ptr<Sprite> partSelectionSpr;  // shown on the part confirmation panel
    PreviewProcedureUI previewProcedureUI;

    template <class V>
    void Fields(V& v) {
        v("procedureName", procedureName);
        v("procedureSprite", procedureSprite);
        v("partSelectionSpr", partSelectionSpr);
        v("previewProcedureUI", previewProcedureUI);
    }
};

// The procedure panel's pictures and one card per procedure, in procedure-list order.
struct ProcedureUIData {
    std::shared_ptr<Sprite> procedureHeaderSpr;
    std::shared_ptr<Sprite> positionPanelSpr;
    std::shared_ptr<Sprite> modelSpr;
    std::vector<ProcedureUI> procedureUIList;

    template <class V>
    void Fields(V& v) {
        v("procedureHeaderSpr", procedureHeaderSpr);
        v("positionPanelSpr", positionPanelSpr);
        v("modelSpr", modelSpr);
        v("procedureUIList", procedureUIList);
    }
};
