/*
 * Turns a panel's enum value into the load call of that panel's controller. LoadPanelUI picks the
 * matching reference, and one that resolves to null skips the load without an error, so a
 * controller that is not set does not stop the caller. The switch itself neither shows nor hides a
 * panel and keeps no state between calls.
 */
#include "app/UIManager_Main.h"

#include "app/HomeScreenPanelUI.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/WelcomePanelUI.h"
#include "localisation/LanguageSelectionPanelUI.h"

void UIManager_Main::LoadPanelUI(MainPanelEnum panel) {
    // There is no default case, so a value outside the enumeration falls through without effect; a
    // new panel needs its own case here before it can load.
    switch (panel) {
        case MainPanelEnum::LanguageSelectionPanel:
            if (auto* p = languageSelectionPanelUIRef.get()) p->LoadUI();
            break;
        case MainPanelEnum::WelcomePanel:
            if (auto* p = welcomePanelUIRef.get()) p->LoadUI();
            break;
        case MainPanelEnum::TermsAndConditionsPanel:
            if (auto* p = termsAndConditionPanelUIRef.get()) p->Load_TermsAndConditionPanel();
            break;
        case MainPanelEnum::HomeScreenPanel:
            if (auto* p = homeScreenPanelUIRef.get()) p->LoadUI();
            break;
        case MainPanelEnum::OfflineModelPanel:
            if (auto* p = offlineModelPanelUIRef.get()) p->Load_ModelSelectionPanel();
            break;
        case MainPanelEnum::ServiceTagPanel:
            if (auto* p = serviceTagPanelUIRef.get()) p->LoadUI();
            break;
        case MainPanelEnum::FAQPanel:
            // The bar is fixed here: loading through this method asks for FeedBackBar, whichever
            // bar was open before.
            if (auto* p = fAQPanelUIRef.get()) p->LoadBar(FAQBAREnum::FeedBackBar);
            break;
        case MainPanelEnum::FAQAssistantPanel:
            if (auto* p = fAQAssistantPanelUIRef.get()) p->LoadUI();
            break;
        // The catalogue, model, service-tag, help and saved-products panels (including the variant
        // panel, loaded like the model-type panel) bring their load operations with their controllers.
        case MainPanelEnum::ProductPanel:
            if (auto* p = ProductPanelUIRef.get()) p->LoadUI();
            break;
        case MainPanelEnum::ProductFactorPanel:
            if (auto* p = productFactorPanelUIRef.get()) p->Load_ProductFactorPanel();
            break;
        case MainPanelEnum::ProductCategoryPanel:
            if (auto* p = productCatPanelUIRef.get()) p->Load_ProductCategoryPanel();
            break;
        case MainPanelEnum::ModelSelectionPanel:
            if (auto* p = modelSelectionPanelUIRef.get()) p->Load_ModelSelectionPanel();
            break;
        case MainPanelEnum::ModelTypeSelectionPanel:
            if (auto* p = modelTypeSelectionPanelUIRef.get()) p->Load_ModelSelectionPanel();
            break;
        case MainPanelEnum::ModelVariantPanel:
            if (auto* p = modelTypeVaraintPanelUIRef.get()) p->Load_ModelSelectionPanel();
            break;
        // This class holds no controller for the details panel, so the case ends at once.
        case MainPanelEnum::ServiceTagDetailsPanel:
            break;
    }
}
