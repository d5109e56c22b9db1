#pragma once

#include <string_view>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Text.h"

// The procedure end panel. After a removal it offers the installation of the new part; after an
// installation it congratulates and offers the main menu and the rating. The message is the app's
// own text for the flow and replaces what the language block wrote into its widget.
class ProcedureEndPanelUI : public Behaviour {
    FX_COMPONENT(ProcedureEndPanelUI)
public:
    static constexpr std::string_view kRemovalMessage = "Removal of part is now complete";
    static constexpr std::string_view kInstallationMessage =
        "Congratulations,                                    The procedure is now complete";

    Ref<Text> messageTxt;
    Ref<GameObject> installButObj;
    Ref<GameObject> menuButOb;
    Ref<GameObject> mainmenuBut;
    Ref<GameObject> rateBut;
    Ref<HorizontalLayoutGroup> butGroup;
    Ref<LanguageTextHolder> langHolderRef;

    void LoadProcedureEndPanelUI();
    // Portrait, then back to the main scene.
    void MainMenuBut();
    // Portrait, then the rating panel.
    void RateUsBut();

    template <class V>
    void Fields(V& v) {
        v("messageTxt", messageTxt);
        v("installButObj", installButObj);
        v("menuButOb", menuButOb);
        v("mainmenuBut", mainmenuBut);
        v("rateBut", rateBut);
        v("butGroup", butGroup);
        v("langHolderRef", langHolderRef);
    }
};
