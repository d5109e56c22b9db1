/*
 * Fills the confirmation screen from two singletons: the chosen procedure comes from
 * ControlFlowManager, the open model from JsonManager. Nothing is cached here, so each load reads
 * the current choice again, and both must be set beforehand for real content to show. A missing
 * widget is skipped, and missing data turns into the placeholder picture or empty text. The two
 * controls only ask PanelManager to switch.
 */
#include "player/panels/PartConfirmationPanelUI.h"

#include <memory>
#include <string>

#include "catalogue/JsonManager.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"

namespace {

void SwitchTo(PanelNameEnum id) {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->SwitchPanels(id);
}

// The third line: the form factor for products grouped by form factor, nothing for products
// grouped by category, the product line's name otherwise.
std::string FormFactorLine(JsonManager& catalogue) {
    const std::optional<Product>& product = catalogue.currentProduct;
    // The form factor flag is tested first, so a product with both flags set shows its form
    // factor. A form factor without a display name gives an empty line, not the product line's
    // name.
    if (product && product->isFactorAvaiable) return catalogue.GetCurrentFactorDisplayName().value_or("");
    if (product && product->isCategoryAvailable) return "";
    return catalogue.ProductDisplayName().value_or("");
}

}  // namespace

void PartConfirmationPanelUI::Load_PartConfirmationPanel() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    std::shared_ptr<Sprite> part =
        player && player->currentProcedureUIData ? player->currentProcedureUIData->partSelectionSpr : nullptr;
    // Written on every load, also without a part, so the picture of an earlier procedure does not
    // stay.
    if (Image* img = procedurePartImg.get()) img->sprite = part ? part : placeholderSpr;
    if (Text* t = procedureTxt.get())
        t->text = player && player->currentProcedureData ? player->currentProcedureData->procedureUIText : "";
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::PartConfirmation);

    JsonManager* catalogue = JsonManager::Instance();
    std::shared_ptr<Sprite> model = catalogue ? catalogue->currentModelSpr : nullptr;
    if (Image* img = modelImg.get()) img->sprite = model ? model : placeholderSpr;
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
