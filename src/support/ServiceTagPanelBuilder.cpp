/*
 * Assembles the service-tag entry in code and connects its controls to the ServiceTagPanelUI
 * component on the same panel. The component is created first so that the handlers can hold a Ref
 * to it, while its fields are filled in at the end, once the objects they point to exist. The
 * pop-ups are built hidden and shown later by the component, except that the download
 * confirmation's two buttons are handled here. AddPanelLoad registers the component's LoadUI,
 * which sets the starting state of the form.
 */
#include "support/ServiceTagPanelBuilder.h"

#include "kit/MainPanelLoads.h"

#include "catalogue/JsonManager.h"
#include "content/AssertBundleDownloadManager.h"
#include "content/AssertBundleManager.h"
#include "content/DownloadPanelBuilder.h"
#include "content/DownloadPopUpPanelUI.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "support/ServiceTagPanelUI.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

namespace {

// Wraps a member function as a click handler. The Ref is looked up at each click, so a click after
// the component is gone does nothing.
template <class Fn>
std::function<void()> Call(Ref<ServiceTagPanelUI> target, Fn fn) {
    return [target, fn] {
        if (ServiceTagPanelUI* t = target.get()) (t->*fn)();
    };
}

}  // namespace

ServiceTagPanelUI* BuildServiceTagPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ServiceTagPanelUI>();
    Ref<ServiceTagPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Service Tag", "CancelBut", "GearBut");
    header.back->onClick.AddListener(Call(ref, &ServiceTagPanelUI::CancelBut));
    header.gear->onClick.AddListener(Call(ref, &ServiceTagPanelUI::GearBut));

    GameObject* body = UiKit::Body(panel);
    Text* guidance =
        UiKit::BodyText(body, "DescriptionTxt", "Enter the service tag printed on the label of your system.");

    // The tag box: its outline is repainted to show whether the look-up is ready.
    GameObject* box = GameObject::Create("TagBox", body);
    UiKit::RectOf(box);
    auto* le = box->AddComponent<LayoutElement>();
    le->minHeight = le->preferredHeight = UiKit::kButtonHeight;
    auto* boxImg = box->AddComponent<Image>();
    boxImg->color = UiKit::kSurface;
    boxImg->cornerRadius = UiKit::kCornerRadius;
    // A bar along the bottom of the box shows whether the look-up is ready.
    GameObject* bar = GameObject::Create("ReadyBar", box);
    // Both offsets are measured from the bottom edge, which makes the bar 8 high. It is inset by
    // the corner radius at each side so that it stays clear of the box's rounded corners.
    UiKit::RectOf(bar)->SetAnchorsAndOffsets({0, 0}, {1, 0}, {UiKit::kCornerRadius, 0},
                                             {-UiKit::kCornerRadius, 8});
    auto* barImg = bar->AddComponent<Image>();
    barImg->color = UiKit::kTrack;
    barImg->raycastTarget = false;
    GameObject* fieldObj = GameObject::Create("tagInputField", box);
    UiKit::RectOf(fieldObj)->Stretch();
    auto* fieldImg = fieldObj->AddComponent<Image>();
    // Alpha 0 keeps the box's surface visible through the field, while the image still gives the
    // field an area to be touched.
    fieldImg->color = Color{1, 1, 1, 0};
    auto* field = fieldObj->AddComponent<InputField>();
    Text* typed = UiKit::BodyText(fieldObj, "Text", "");
    // The placeholder below takes the same insets, alignment and font size, so the typed text
    // appears exactly where the placeholder stood.
    UiKit::RectOf(typed->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {32, 16}, {-32, -16});
    typed->alignment = TextAnchor::MiddleLeft;
    typed->fontSize = UiKit::kHeaderSize;
    typed->raycastTarget = false;
    Text* placeholder = UiKit::BodyText(fieldObj, "Placeholder", "ABC1234");
    UiKit::RectOf(placeholder->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {32, 16}, {-32, -16});
    placeholder->alignment = TextAnchor::MiddleLeft;
    placeholder->fontSize = UiKit::kHeaderSize;
    placeholder->color = UiKit::kTextSecondary;
    placeholder->raycastTarget = false;
    field->textComponent = typed;
    field->placeholder = placeholder;
    // The upper bound on typing; the lower bound, kMinimumTagLength, is checked only when the
    // look-up is pressed.
    field->characterLimit = 20;
    // Runs on each change to capitalise the text. The handler writes back without notifying,
    // otherwise its own change would call it again.
    field->onValueChanged.AddListener([ref](const std::string&) {
        if (ServiceTagPanelUI* p = ref.get()) p->TagInputField_OnValueChange();
    });
    field->onEndEdit.AddListener([ref](const std::string&) {
        if (ServiceTagPanelUI* p = ref.get()) p->TagInputField_OnEndEdit();
    });

    UiKit::OutlinedButton(body, "ServiceTagHelpBut", "Where is my service tag?",
                          Call(ref, &ServiceTagPanelUI::ServiceTagHelpBut));
    Button* lookUp =
        UiKit::PrimaryButton(body, "LookUPBut", "Look Up", Call(ref, &ServiceTagPanelUI::LookUPBut));

    UiKit::PopupCard tooShort = UiKit::Popup(panel, "serviceTagValPoopUp");
    tooShort.header->text = "Service Tag Too Short";
    tooShort.message->text = "A service tag has at least six letters and digits.";
    UiKit::ButtonLabel(tooShort.firstButton)->text = "Ok";
    tooShort.firstButton->onClick.AddListener(Call(ref, &ServiceTagPanelUI::ServiceTagPopUp_close));
    // The card comes with two buttons; this message only needs to be acknowledged, so the second
    // is hidden.
    tooShort.secondButton->gameObject()->SetActive(false);
    // This pop-up carries its own holder because LookUPBut looks for one on the pop-up's root when
    // it reloads the texts. Bind takes no key, so keep the order header, message, button.
    auto* tooShortHolder = tooShort.root->AddComponent<LanguageTextHolder>();
    tooShortHolder->Bind(tooShort.header);
    tooShortHolder->Bind(tooShort.message);
    tooShortHolder->Bind(UiKit::ButtonLabel(tooShort.firstButton));
    tooShortHolder->UseBuiltInTexts(LanguageEnum::PoopUp_Panel_ServiceTagEntry);
    tooShort.root->SetActive(false);

    UiKit::PopupCard helpPopup = UiKit::Popup(panel, "serviceTagHelpObj");
    helpPopup.header->text = "Finding the Service Tag";
    helpPopup.message->text =
        "The service tag is printed on a label on the bottom of a laptop, or on the back or side of a "
        "desktop or server.";
    UiKit::ButtonLabel(helpPopup.firstButton)->text = "Close";
    helpPopup.firstButton->onClick.AddListener(Call(ref, &ServiceTagPanelUI::ServiceTagHelp_CloseBut));
    helpPopup.secondButton->gameObject()->SetActive(false);
    helpPopup.root->SetActive(false);

    DownloadPopUpPanelUI* popUp = BuildDownloadPopUp(panel);
    Ref<GameObject> popUpObj(popUp->gameObject());
    // These paths depend on the hierarchy BuildDownloadPopUp makes; renaming a node there means
    // changing them here too.
    Button* yes = popUp->gameObject()->Find("Card/Buttons/YesBut")->GetComponent<Button>();
    Button* no = popUp->gameObject()->Find("Card/Buttons/CancelBut")->GetComponent<Button>();
    yes->onClick.AddListener([popUpObj] {
        // The pop-up is hidden before anything is checked, so it closes even when no model is
        // chosen or a manager is absent and no download starts.
        if (GameObject* p = popUpObj.get()) p->SetActive(false);
        JsonManager* json = JsonManager::Instance();
        AssertBundleManager* store = AssertBundleManager::Instance();
        AssertBundleDownloadManager* downloads = AssertBundleDownloadManager::Instance();
        // The model is read at the click, not when the panel is built, so the download is for
        // whatever the catalogue has current at that moment.
        if (json && json->currentModelType && store && downloads)
            downloads->DownloadProductModel(*json->currentModelType, store->download_Ref);
    });
    no->onClick.AddListener([popUpObj] {
        if (GameObject* p = popUpObj.get()) p->SetActive(false);
    });

    ui->downloadPopUp = popUp->gameObject();
    ui->tagInputField = field;
    ui->normalColor = UiKit::kTrack;
    ui->highlightColor = UiKit::kPrimary;
    // Only the bar is listed, so the ready state recolours the bar while the box keeps its surface
    // colour.
    ui->imgObjLists = {Ref<Image>(barImg)};
    ui->submitBut = lookUp;
    ui->serviceTagHelpObj = helpPopup.root;
    ui->serviceTagValPoopUp = tooShort.root;
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    holder->Bind(header.title);
    holder->Bind(guidance);
    holder->Bind(UiKit::ButtonLabel(lookUp));
    holder->UseBuiltInTexts(LanguageEnum::ServiceTag);
    ui->langHolderRef = holder;
    return ui;
}

void AddPanelLoad(MainPanelLoads& loads, ServiceTagPanelUI* panel) {
    loads.Set(MainPanelEnum::ServiceTagPanel, LoadOf<ServiceTagPanelUI>(panel, &ServiceTagPanelUI::LoadUI));
}
