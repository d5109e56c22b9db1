/*
 * Builds the language panel in code and registers how it is loaded. The controller is added first,
 * the widgets follow and are handed to it, and the text holder comes last because it needs the
 * widgets bound before it writes their first texts.
 */
#include "localisation/LanguagePanelBuilder.h"

#include "kit/MainPanelLoads.h"

#include <string>

#include "engine/GameObject.h"
#include "kit/UiKit.h"
#include "localisation/LanguageSelectionPanelUI.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/LanguageToggle.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"

LanguageSelectionPanelUI* BuildLanguageSelectionPanel(GameObject* panel, int toggleCount) {
    auto* ui = panel->AddComponent<LanguageSelectionPanelUI>();
    // The callbacks below hold this reference and look it up at each call, so one that fires after
    // the controller is gone does nothing.
    Ref<LanguageSelectionPanelUI> ref(ui);

    UiKit::HeaderBar header = UiKit::Header(panel, "Language");
    GameObject* body = UiKit::Body(panel);
    Text* guidance = UiKit::BodyText(body, "DescriptionTxt", "Choose the language of the app.");

    UiKit::ScrollList list = UiKit::MakeScrollList(body, "LanguageList");
    // One language at a time. The group may be left with none on: a stored language that has no
    // row marks none, which a group that insists on one would undo on its first frame.
    auto* group = list.content->AddComponent<ToggleGroup>();
    group->allowSwitchOff = true;
    for (int i = 0; i < toggleCount; ++i) {
        Toggle* toggle = UiKit::ToggleRow(list.content, "LanguageToggle_" + std::to_string(i), "");
        toggle->SetIsOnWithoutNotify(false);
        toggle->SetGroup(group);
        toggle->onValueChanged.AddListener([ref](bool) {
            if (LanguageSelectionPanelUI* p = ref.get()) p->ToggleOnValueChange();
        });
        auto* row = toggle->gameObject()->AddComponent<LanguageToggle>();
        row->toggle = toggle;
        if (GameObject* label = toggle->gameObject()->Find("Label"))
            row->labelTxt = label->GetComponent<Text>();
        // The order of insertion matters: the controller takes row 2 for entry 2 of the language
        // list.
        ui->languageToggleObjList.emplace_back(toggle->gameObject());
    }

    Button* next = UiKit::PrimaryButton(body, "NextBut", "Confirm", [ref] {
        if (LanguageSelectionPanelUI* p = ref.get()) p->NextBut();
    });
    ui->proceedButObj = next->gameObject();

    auto* holder = panel->AddComponent<LanguageTextHolder>();
    // The order of binding fixes which string each widget gets: 0 the title, 1 the guidance, 2 the
    // confirm label.
    holder->Bind(header.title);
    holder->Bind(guidance);
    holder->Bind(UiKit::ButtonLabel(next));
    // Must follow the binds, since only widgets already listed are written.
    holder->UseBuiltInTexts(LanguageEnum::LanguagePanel);
    ui->languageTextHolderRef = holder;
    return ui;
}

void AddPanelLoad(MainPanelLoads& loads, LanguageSelectionPanelUI* panel) {
    loads.Set(MainPanelEnum::LanguageSelectionPanel,
              LoadOf<LanguageSelectionPanelUI>(panel, &LanguageSelectionPanelUI::LoadUI));
}
