/*
 * Builds the progress panel and the download confirmation as object trees, then hands the finished
 * widgets to the behaviour on each root, which later writes into them. Each builder also binds its
 * translatable labels to a text holder and hides its root as the last step. Text that the app
 * works out itself, such as the time left and the size, is left out of the holder.
 */
#include "content/DownloadPanelBuilder.h"

#include "content/DownloadPopUpPanelUI.h"
#include "content/DownloadProgressBarPanelUI.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// Minimum and preferred height are equal, so a layout group that controls heights has no range in
// which to shrink the row.
LayoutElement* Fixed(GameObject* obj, float height) {
    auto* le = obj->AddComponent<LayoutElement>();
    le->minHeight = le->preferredHeight = height;
    return le;
}

}  // namespace

DownloadProgressBarPanelUI* BuildDownloadProgressBarPanel(GameObject* canvas) {
    GameObject* panel = GameObject::Create("DownloadProgressBarPanel", canvas);
    UiKit::RectOf(panel)->Stretch();
    // The dimmed screen keeps clicks from reaching the panel underneath while a download runs.
    panel->AddComponent<Image>()->color = UiKit::kDim;
    auto* ui = panel->AddComponent<DownloadProgressBarPanelUI>();
    // The cancel click captures this reference instead of the raw pointer, so a click that comes
    // after the panel is gone does nothing.
    Ref<DownloadProgressBarPanelUI> ref(ui);

    GameObject* card = GameObject::Create("Card", panel);
    RectTransform* cardRt = UiKit::RectOf(card);
    // Both anchors sit at one point, the centre of the panel, so sizeDelta below is the card's
    // full size and not a difference from its parent's.
    cardRt->anchorMin = cardRt->anchorMax = {0.5f, 0.5f};
    cardRt->pivot = {0.5f, 0.5f};
    cardRt->sizeDelta = {UiKit::kPopupWidth, 560};
    auto* cardImg = card->AddComponent<Image>();
    cardImg->color = UiKit::kSurface;
    cardImg->cornerRadius = UiKit::kCornerRadius;
    auto* column = card->AddComponent<VerticalLayoutGroup>();
    column->padding = RectOffset{UiKit::kMargin, UiKit::kMargin, UiKit::kMargin, UiKit::kMargin};
    column->spacing = UiKit::kGap;
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    // Rows keep their own preferred heights; spare height on the card is not shared out among
    // them.
    column->childForceExpandHeight = false;

    Text* title = UiKit::TitleText(card, "TitleTxt", "Downloading");
    title->alignment = TextAnchor::UpperCenter;
    Text* state = UiKit::BodyText(card, "progressTxt", "Started");
    state->alignment = TextAnchor::UpperCenter;
    Text* counter = UiKit::CaptionText(card, "fileCountTxt", "1 of 2");
    counter->alignment = TextAnchor::UpperCenter;

    // A rounded track with the accent fill growing from the left.
    GameObject* track = GameObject::Create("ProgressBar", card);
    UiKit::RectOf(track);
    Fixed(track, 40);
    auto* trackImg = track->AddComponent<Image>();
    trackImg->color = UiKit::kTrack;
    // Half of the track's height of 40, which makes both ends full half circles. The fill uses the
    // same radius so that it follows the track's outline.
    trackImg->cornerRadius = 20;
    trackImg->raycastTarget = false;
    GameObject* fill = GameObject::Create("progressBarImg", track);
    UiKit::RectOf(fill)->Stretch();
    auto* fillImg = fill->AddComponent<Image>();
    fillImg->color = UiKit::kAccent;
    fillImg->cornerRadius = 20;
    // The fill is stretched over the whole track and only fillAmount decides how much of it is
    // drawn: 0 shows nothing, 0.5 the left half, 1 the full bar. The panel therefore never has to
    // resize it.
    fillImg->type = Image::Type::Filled;
    fillImg->fillMethod = Image::FillMethod::Horizontal;
    fillImg->fillOrigin = 0;
    fillImg->fillAmount = 0;
    fillImg->raycastTarget = false;

    // Worked out by the app, in no language file: not bound.
    Text* timeLeft = UiKit::CaptionText(card, "timeLeftTxt", "");
    timeLeft->alignment = TextAnchor::UpperCenter;

    Button* cancel = UiKit::OutlinedButton(card, "cancelBut", "Cancel", [ref] {
        if (auto* p = ref.get()) p->CancelBut();
    });

    ui->progressBarImg = fillImg;
    ui->progressTxt = state;
    ui->fileCountTxt = counter;
    ui->timeLeftTxt = timeLeft;
    ui->cancelBut = cancel->gameObject();
    // The order of the Bind calls matches labels to entries of the text block, so a new label or a
    // changed order here needs the same change in the texts.
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    holder->Bind(title);
    holder->Bind(state);
    holder->Bind(counter);
    holder->Bind(UiKit::ButtonLabel(cancel));
    holder->UseBuiltInTexts(LanguageEnum::DownloadProgressBar);
    ui->langHolderRef = holder;
    // Hidden only after the wiring is complete; the panel's Show turns it on again.
    panel->SetActive(false);
    return ui;
}

// Starts from the stock pop-up card and reuses its header, message line and two buttons, adding
// the picture, model and size lines between them.
DownloadPopUpPanelUI* BuildDownloadPopUp(GameObject* parent) {
    UiKit::PopupCard popup = UiKit::Popup(parent, "DownloadPopUp");
    auto* ui = popup.root->AddComponent<DownloadPopUpPanelUI>();
    popup.header->text = "Download Guide";
    // The stock message line serves as the series line, which LoadData fills.
    popup.message->gameObject()->name = "seriesTxt";

    GameObject* picture = GameObject::Create("modelImg", popup.card);
    UiKit::RectOf(picture);
    Fixed(picture, 360);
    auto* img = picture->AddComponent<Image>();
    // The row has a fixed height, so a picture of another shape is fitted inside it undistorted.
    img->preserveAspect = true;
    img->raycastTarget = false;
    Text* model = UiKit::BodyText(popup.card, "modelNameTxt", "");
    model->alignment = TextAnchor::UpperCenter;
    model->fontStyle = FontStyle::Bold;
    // The size comes from the version file, in no language file: not bound.
    Text* size = UiKit::BodyText(popup.card, "sizeTxt", "");
    size->alignment = TextAnchor::UpperCenter;
    // A series or model name of any length keeps the card's buttons on it.
    for (Text* t : {popup.message, model}) {
        t->fitToBox = true;
        t->maxLines = 3;
    }
    // The button row came with the stock card and so stands before the lines added above; moving
    // it to the end puts the buttons at the bottom.
    if (GameObject* row = popup.card->Find("Buttons")) row->transform().SetAsLastSibling();

    popup.firstButton->gameObject()->name = "YesBut";
    popup.secondButton->gameObject()->name = "CancelBut";
    UiKit::ButtonLabel(popup.firstButton)->text = "Download";
    UiKit::ButtonLabel(popup.secondButton)->text = "Cancel";

    ui->seriesTxt = popup.message;
    ui->modelNameTxt = model;
    ui->modelImg = img;
    ui->sizeTxt = size;
    auto* holder = popup.root->AddComponent<LanguageTextHolder>();
    holder->Bind(popup.header);
    holder->Bind(popup.message);
    holder->Bind(model);
    holder->Bind(UiKit::ButtonLabel(popup.firstButton));
    holder->Bind(UiKit::ButtonLabel(popup.secondButton));
    holder->UseBuiltInTexts(LanguageEnum::DownloadPopup);
    popup.root->SetActive(false);
    return ui;
}
