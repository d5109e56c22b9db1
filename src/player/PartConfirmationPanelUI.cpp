/*
 * Fills the confirmation panel from two shared objects: the procedure player gives the part
 * picture and text, the catalogue the model's picture, name and third line. Nothing here refreshes
 * the panel afterwards, so the load must run again once the procedure or model changes. The two
 * buttons only switch panels.
 */
#include "player/PartConfirmationPanelUI.h"

#include <string>

#include "catalogue/JsonManager.h"
#include "player/ControlFlowManager.h"
#include "player/PanelManager.h"

namespace {

void SwitchTo(PanelNameEnum id) {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(id);
}

// The third line: the form factor for products grouped by form factor, nothing for products
// grouped by category, the product line's name otherwise.
std::string FormFactorLine(JsonManager& catalogue) {
    const std::optional<Product>& product = catalogue.currentProduct;
    // Form factor is tested first, so it wins when a product has both flags set; a missing name
    // gives an empty line.
    if (product && product->isFactorAvaiable) return catalogue.GetCurrentFactorDisplayName().value_or("");
    if (product && product->isCategoryAvailable) return "";
    return catalogue.ProductDisplayName().value_or("");
}

}  // namespace

void PartConfirmationPanelUI::Load_PartConfirmationPanel() {
    // A missing widget is skipped, but a missing player, catalogue or record clears its field, so
    // nothing from an earlier load stays on show.
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (Image* img = procedurePartImg.get())
        img->sprite = player && player->currentProcedureUIData
                          ? player->currentProcedureUIData->partSelectionSpr
                          : nullptr;
    if (Text* t = procedureTxt.get())
        t->text = player && player->currentProcedureData ? player->currentProcedureData->procedureUIText : "";
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::PartConfirmation);

    JsonManager* catalogue = JsonManager::Instance();
    if (Image* img = modelImg.get()) img->sprite = catalogue ? catalogue->currentModelSpr : nullptr;
    if (Text* t = modelNameTxt.get())
        t->text =
            catalogue && catalogue->currentModelType ? catalogue->currentModelType->ModelDisplayName : "";
    if (Text* t = formFactorTxt.get()) t->text = catalogue ? FormFactorLine(*catalogue) : "";
}

void PartConfirmationPanelUI::ProceedBut() {
    SwitchTo(PanelNameEnum::ToolsyouWillNeedPanel);
}

void PartConfirmationPanelUI::BackBut() {
    SwitchTo(PanelNameEnum::ProcedurePanel);
}
