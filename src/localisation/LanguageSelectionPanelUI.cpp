#include "localisation/LanguageSelectionPanelUI.h"

#include <cstddef>

#include "core/Debug.h"
#include "kit/FullScreenVideoPlayer.h"
#include "kit/MainPanelEnum.h"
#include "kit/MainPanelSwitcher.h"
#include "localisation/LanguageManager.h"
#include "localisation/LanguageToggle.h"
#include "ui/Toggle.h"
#include "video/MediaPlayer.h"

namespace {

const std::vector<LanguageData>* ListedLanguages() {
    LanguageManager* languages = LanguageManager::Instance();
    return languages ? &languages->languageSourceData.languageList : nullptr;
}

// The language a toggle position stands for. The file lists its languages in id order from 0, so
// this is the position itself; reading the id keeps a file listed in another order consistent.
int IdAtPosition(int position) {
    const auto* list = ListedLanguages();
    if (list && position >= 0 && static_cast<std::size_t>(position) < list->size())
        return (*list)[static_cast<std::size_t>(position)].languageId;
    return position;
}

// The toggle position of language `id`; -1 when no listed language has it.
int PositionOfId(int id) {
    const auto* list = ListedLanguages();
    if (!list) return -1;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].languageId == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

LanguageToggle* LanguageSelectionPanelUI::ToggleAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= languageToggleObjList.size()) return nullptr;
    GameObject* obj = languageToggleObjList[static_cast<std::size_t>(index)].get();
    return obj ? obj->GetComponent<LanguageToggle>() : nullptr;
}

void LanguageSelectionPanelUI::LoadUI() {
    if (LanguageTextHolder* holder = languageTextHolderRef.get())
        holder->LoadData(LanguageEnum::LanguagePanel);
    Reset();
    LoadData();
    ActivateCurrentToggle();
}

void LanguageSelectionPanelUI::Reset() {
    for (const Ref<GameObject>& ref : languageToggleObjList) {
        GameObject* obj = ref.get();
        if (!obj) continue;
        obj->SetActive(false);
        if (auto* row = obj->GetComponent<LanguageToggle>()) row->ModifyToggle_ActiveStatus(false);
    }
}

void LanguageSelectionPanelUI::LoadData() {
    const auto* list = ListedLanguages();
    const std::size_t count = list ? list->size() : 0;
    for (std::size_t i = 0; i < languageToggleObjList.size(); ++i) {
        GameObject* obj = languageToggleObjList[i].get();
        if (!obj) continue;
        if (i < count) {
            obj->SetActive(true);
            if (auto* row = obj->GetComponent<LanguageToggle>()) row->SetLabelTxt((*list)[i].languageName);
        } else {
            obj->SetActive(false);
        }
    }
}

void LanguageSelectionPanelUI::ActivateCurrentToggle() {
    LanguageManager* languages = LanguageManager::Instance();
    if (!languages) return;
    // A stored language without a toggle marks none.
    if (LanguageToggle* row = ToggleAt(PositionOfId(languages->Get_CurrentLanguageID())))
        row->ModifyToggle_ActiveStatus(true);
}

int LanguageSelectionPanelUI::GetActiveToggle_Index() const {
    for (std::size_t i = 0; i < languageToggleObjList.size(); ++i)
        if (LanguageToggle* row = ToggleAt(static_cast<int>(i)))
            if (Toggle* t = row->toggle.get(); t && t->isOn()) return static_cast<int>(i);
    return 0;
}

bool LanguageSelectionPanelUI::AnyToggleOn() const {
    for (std::size_t i = 0; i < languageToggleObjList.size(); ++i)
        if (LanguageToggle* row = ToggleAt(static_cast<int>(i)))
            if (Toggle* t = row->toggle.get(); t && t->isOn()) return true;
    return false;
}

void LanguageSelectionPanelUI::NextBut() {
    LanguageManager* languages = LanguageManager::Instance();
    if (!languages) {
        Debug::LogError("Language panel: no LanguageManager to store the choice");
        return;
    }
    MainPanelSwitcher* panels = MainPanelSwitcher::Current();
    // Decided before anything is stored: whether a language had been chosen before.
    MainPanelEnum next = MainPanelEnum::HomeScreenPanel;
    if (languages->Check_LanguageKeyAvaiable() && panels) {
        next = static_cast<MainPanelEnum>(panels->previousPanelIndex);
        // Opened again from itself: there is nowhere to go back to but home.
        if (next == MainPanelEnum::LanguageSelectionPanel) next = MainPanelEnum::HomeScreenPanel;
    }
    // Before a file is read the scene's list may offer nothing to mark; an unmarked confirm then
    // keeps the stored choice rather than overwriting it with the default.
    if (AnyToggleOn() || languages->IsLanguageFileRead())
        languages->Set_LanguageID(IdAtPosition(GetActiveToggle_Index()));
    languages->UpdateLanguageSelectionData(languages->Get_CurrentLanguageID());
    if (panels)
        panels->SwitchPanels(next);
    else
        Debug::LogError("Language panel: no PanelManager_Main to leave the panel");
}
