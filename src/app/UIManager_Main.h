#pragma once

#include "kit/MainPanelEnum.h"
#include "engine/Component.h"

#include "app/HomeScreenPanelUI.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/WelcomePanelUI.h"
#include "catalogue/ModelSelectionPanelUI.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "catalogue/ProductCategoryPanelUI.h"
#include "catalogue/ProductFactorPanelUI.h"
#include "catalogue/ProductPanelUI.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "content/OfflineModelPanelUI.h"
#include "localisation/LanguageSelectionPanelUI.h"
#include "support/FAQAssistantPanelUI.h"
#include "support/FAQPanelUI.h"
#include "support/HamburgerMenuPanelUI.h"
#include "support/MenuBarPanel.h"
#include "support/ServiceTagPanelUI.h"

// Knows the controller of each main-scene panel and runs a panel's load operation. Controllers of
// panels that come with later work join the list with their panels.
class UIManager_Main : public Behaviour {
    FX_COMPONENT(UIManager_Main)
public:
    static inline Ref<UIManager_Main> Instance;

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

    // Runs the load operation of `panel`'s controller; panels without one (the service-tag details
    // panel, values outside the enumeration) load nothing.
    void LoadPanelUI(MainPanelEnum panel);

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
