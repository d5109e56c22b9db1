#pragma once

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"
#include "support/FAQPanelUI.h"
#include "support/MenuBarPanel.h"

// The slide-in menu's entries. The panel switcher shows the menu, loads it and slides it in;
// every switch of main panel hides it again.
class HamburgerMenuPanelUI : public Behaviour {
    FX_COMPONENT(HamburgerMenuPanelUI)
public:
    Ref<LanguageTextHolder> langHolderRef;
    // The help page its help entries open on a section, and the preferences menu "About" opens.
    Ref<FAQPanelUI> faqPanel;
    Ref<MenuBarPanel> menuBarPanel;

    void LoadUI();
    void CloseBut();
    void Home_But();
    void ChooseSystem_But();
    void FAQ_But();
    void SavedProcedure_But();
    void HowToVideos_But();
    void FeedBack_But();
    void NeedAssistance_But();
    void ContactVornSupport_But();
    void AboutFixlane_But();
    void LanguageBut();

    template <class V>
    void Fields(V& v) {
        v("langHolderRef", langHolderRef);
        v("faqPanel", faqPanel);
        v("menuBarPanel", menuBarPanel);
    }
};
