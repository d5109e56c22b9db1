#pragma once

#include "app/MainPanelEnum.h"
#include "engine/Component.h"

#include "app/HomeScreenPanelUI.h"
#include "app/TermsAndConditionsPanelUI.h"
#include "app/WelcomePanelUI.h"
#include "content/OfflineModelPanelUI.h"
#include "localisation/LanguageSelectionPanelUI.h"

// Knows the controller of each main-scene panel and runs a panel's load operation. Controllers of
// panels that come with later work join the list with their panels.
class UIManager_Main : public Behaviour {
    FX_COMPONENT(UIManager_Main)
public:
    static inline Ref<UIManager_Main> Instance;

    Ref<TermsAndConditionsPanelUI> termsAndConditionPanelUIRef;
    Ref<LanguageSelectionPanelUI> languageSelectionPanelUIRef;
    Ref<WelcomePanelUI> welcomePanelUIRef;
    Ref<HomeScreenPanelUI> homeScreenPanelUIRef;
    Ref<OfflineModelPanelUI> offlineModelPanelUIRef;

    // Runs the load operation of `panel`'s controller; panels without one (the service-tag details
    // panel, values outside the enumeration) load nothing.
    void LoadPanelUI(MainPanelEnum panel);

    template <class V>
    void Fields(V& v) {
        v("termsAndConditionPanelUIRef", termsAndConditionPanelUIRef);
        v("languageSelectionPanelUIRef", languageSelectionPanelUIRef);
        v("welcomePanelUIRef", welcomePanelUIRef);
        v("homeScreenPanelUIRef", homeScreenPanelUIRef);
        v("offlineModelPanelUIRef", offlineModelPanelUIRef);
    }

protected:
    void Awake() override { Instance = this; }
};
