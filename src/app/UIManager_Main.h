#pragma once

#include "engine/Component.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelLoads.h"

class DownloadProgressBarPanelUI;
class FAQAssistantPanelUI;
class FAQPanelUI;
class HamburgerMenuPanelUI;
class HomeScreenPanelUI;
class LanguageSelectionPanelUI;
class MenuBarPanel;
class ModelSelectionPanelUI;
class ModelTypeSelectionPanelUI;
class ModelTypeVaraintPanelUI;
class OfflineModelPanelUI;
class ProductCategoryPanelUI;
class ProductFactorPanelUI;
class ProductPanelUI;
class ServiceTagPanelUI;
class TermsAndConditionsPanelUI;
class WelcomePanelUI;

// Knows the controller of each main-scene panel and runs a panel's load operation, from the table
// the subsystems' builders fill (panelLoads): it knows the panels by id only.
class UIManager_Main : public Behaviour {
    FX_COMPONENT_DECLARE(UIManager_Main)
public:
    // Set by Awake, so if a second UIManager_Main wakes later, it replaces the first.
    static inline Ref<UIManager_Main> Instance;

    // A reference that stays empty makes LoadPanelUI skip that panel.
    Ref<ProductPanelUI> ProductPanelUIRef;
    Ref<ProductFactorPanelUI> productFactorPanelUIRef;
    Ref<ModelSelectionPanelUI> modelSelectionPanelUIRef;
    Ref<DownloadProgressBarPanelUI> downloadProgressBarPanelUIRef;
    Ref<ModelTypeSelectionPanelUI> modelTypeSelectionPanelUIRef;
    // The variant panel, shown and loaded for ModelVariantPanel like the model-type panel.
    Ref<ModelTypeVaraintPanelUI> modelTypeVaraintPanelUIRef;
    Ref<TermsAndConditionsPanelUI> termsAndConditionPanelUIRef;
    Ref<ServiceTagPanelUI> serviceTagPanelUIRef;
    Ref<LanguageSelectionPanelUI> languageSelectionPanelUIRef;
    Ref<WelcomePanelUI> welcomePanelUIRef;
    Ref<HomeScreenPanelUI> homeScreenPanelUIRef;
    Ref<OfflineModelPanelUI> offlineModelPanelUIRef;
    Ref<ProductCategoryPanelUI> productCatPanelUIRef;
    Ref<FAQPanelUI> fAQPanelUIRef;
    Ref<FAQAssistantPanelUI> fAQAssistantPanelUIRef;
    Ref<MenuBarPanel> menuBarPanelUIRef;
    Ref<HamburgerMenuPanelUI> HamburgerMenuPanelUIRef;

    // The load operation of each panel's controller.
    MainPanelLoads panelLoads;

    // Runs the load operation of `panel`'s controller; panels without one (the service-tag details
    // panel, values outside the enumeration) load nothing.
    void LoadPanelUI(MainPanelEnum panel);

    // A reference has to be listed here for the visitor to see it. The names are string keys that
    // do not follow a renamed member by themselves, and the odd spellings, such as
    // modelTypeVaraintPanelUIRef, are part of them.
    template <class V>
    void Fields(V& v) {
        v("ProductPanelUIRef", ProductPanelUIRef);
        v("productFactorPanelUIRef", productFactorPanelUIRef);
        v("modelSelectionPanelUIRef", modelSelectionPanelUIRef);
        v("downloadProgressBarPanelUIRef", downloadProgressBarPanelUIRef);
        v("modelTypeSelectionPanelUIRef", modelTypeSelectionPanelUIRef);
        v("modelTypeVaraintPanelUIRef", modelTypeVaraintPanelUIRef);
        v("termsAndConditionPanelUIRef", termsAndConditionPanelUIRef);
        v("serviceTagPanelUIRef", serviceTagPanelUIRef);
        v("languageSelectionPanelUIRef", languageSelectionPanelUIRef);
        v("welcomePanelUIRef", welcomePanelUIRef);
        v("homeScreenPanelUIRef", homeScreenPanelUIRef);
        v("offlineModelPanelUIRef", offlineModelPanelUIRef);
        v("productCatPanelUIRef", productCatPanelUIRef);
        v("fAQPanelUIRef", fAQPanelUIRef);
        v("fAQAssistantPanelUIRef", fAQAssistantPanelUIRef);
        v("menuBarPanelUIRef", menuBarPanelUIRef);
        v("HamburgerMenuPanelUIRef", HamburgerMenuPanelUIRef);
    }

protected:
    void Awake() override { Instance = this; }
};
