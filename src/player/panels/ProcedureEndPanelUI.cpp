/*
 * Sets up one panel for two endings, chosen by the player's isRemovalEnabled at load time, so that
 * flag must still describe the flow just finished.
 */
#include "player/panels/ProcedureEndPanelUI.h"

#include <string>

#include "content/AppHost.h"
#include "kit/ConstantVariable.h"
#include "player/flow/ControlFlowManager.h"
#include "player/panels/PanelManager.h"

namespace {

void Show(const Ref<GameObject>& obj, bool shown) {
    if (GameObject* g = obj.get()) g->SetActive(shown);
}

}  // namespace

void ProcedureEndPanelUI::LoadProcedureEndPanelUI() {
    // Comes before the message is set, because both may write the same text widget and the flow's
    // message has to win.
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::ProcedureEndPanel);
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    // Without a player the panel takes its removal form.
    const bool removal = !player || player->isRemovalEnabled;
    if (Text* message = messageTxt.get())
        message->text = std::string(removal ? kRemovalMessage : kInstallationMessage);
    // The padding follows the buttons switched below: one after a removal, two after an
    // installation.
    if (HorizontalLayoutGroup* group = butGroup.get())
        group->padding = removal ? RectOffset{200, 200, 200, 0} : RectOffset{0, 0, 200, 0};
    Show(installButObj, removal);
    Show(mainmenuBut, !removal);
    Show(rateBut, !removal);
}

void ProcedureEndPanelUI::MainMenuBut() {
    if (PanelManager* pm = PanelManager::Instance.get()) pm->ChangeOrientation(true);
    if (AppHost* app = AppHost::Current()) app->LoadMainScene(ConstantVariable::mainSceneName);
}

void ProcedureEndPanelUI::RateUsBut() {
    PanelManager* pm = PanelManager::Instance.get();
    // Without a panel manager neither the orientation nor the panel changes.
    if (!pm) return;
    pm->ChangeOrientation(true);
    pm->SwitchPanels(PanelNameEnum::RateUsPanel);
}
