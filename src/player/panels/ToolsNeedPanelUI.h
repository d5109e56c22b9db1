#pragma once

#include <map>
#include <vector>

#include "engine/Component.h"
#include "formats/ProductTools_enum.h"
#include "formats/Prouduct_ToolData.h"
#include "localisation/LanguageTextHolder.h"
#include "player/data/ToolsData.h"

// Tools you will need: the pictures of the tools of the chosen model's tool group, in the order
// its row of the tools table lists them. A group without a row shows no tool; a tool without a
// picture object is skipped.
class ToolsNeedPanelUI : public Behaviour {
    FX_COMPONENT(ToolsNeedPanelUI)
public:
    std::vector<Prouduct_ToolData> productToolDataList;
    std::vector<ToolsData> toolDataList;
    std::map<ProductTools_enum, Prouduct_ToolData> productToolsDataDict;  // rebuilt at every load
    Ref<LanguageTextHolder> langHolderRef;

    void Load_ToolsNeedPanel();
    void ProceedBut();
    void BackBut();
    void ChekListSelect() {}

    template <class V>
    void Fields(V& v) {
        v("productToolDataList", productToolDataList);
        v("toolDataList", toolDataList);
        v("langHolderRef", langHolderRef);
    }
};
