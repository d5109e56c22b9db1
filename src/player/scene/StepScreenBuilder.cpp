#include "player/scene/StepScreenBuilder.h"

#include <cctype>
#include <string>

#include "engine/Scene.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "localisation/NotificationUIManager.h"
#include "player/data/PanelNameEnum.h"
#include "player/flow/ControlFlowManager.h"
#include "player/marks/StepIcons.h"
#include "player/panels/DiagnosticsPanelUI.h"
#include "player/panels/PanelManager.h"
#include "player/panels/ProcedureDiagontisticsPanelUI.h"
#include "player/panels/ProcedureEndPanelUI.h"
#include "player/panels/UIManager.h"
#include "player/steps/ControlFlowUI.h"
#include "player/steps/StepsButton.h"
#include "player/steps/ViewControlPanelUI.h"
#include "support/RateUsPanelUI.h"
#include "support/SupportPanelBuilder.h"
#include "ui/Button.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// The step screen is landscape (1920 x 1080) and is used with gloves: the step buttons and the
// forward and back controls are large, the title is the title size in bold.
constexpr float kTopBarHeight = 150;
constexpr float kStepButtonSize = 112;
constexpr float kNavButtonWidth = 320;
constexpr float kCardWidth = 820;
constexpr float kCardHeight = 560;
constexpr float kMarkerRoom = 120;  // below the step buttons, for the nested-step markers
// The view controls: two rows of square touch areas as tall as the app's buttons, above the forward
// and skip controls at the right and below the caution, so a tall free area stays beside the card
// for a tall part.
constexpr float kViewControlSize = UiKit::kButtonHeight;
constexpr float kViewControlGap = 12;
constexpr float kViewControlsWidth = 4 * kViewControlSize + 3 * kViewControlGap;
constexpr float kViewControlsHeight = 2 * kViewControlSize + kViewControlGap;
constexpr float kViewControlsBottom = 2 * UiKit::kMargin + 2 * UiKit::kButtonHeight + 4;
constexpr float kCautionHeight = 280;

// Places `obj` by anchors and offsets (see RectTransform).
RectTransform* Place(GameObject* obj, Vector2 anchorMin, Vector2 anchorMax, Vector2 offsetMin,
                     Vector2 offsetMax) {
    RectTransform* rt = UiKit::RectOf(obj);
    rt->SetAnchorsAndOffsets(anchorMin, anchorMax, offsetMin, offsetMax);
    return rt;
}

// A label on a child of its own, its text given later.
Text* Label(GameObject* parent, std::string_view name, int size, Color colour, FontStyle style,
            TextAnchor anchor) {
    return UiKit::Label(UiKit::Child(parent, name), "", size, colour, style, anchor);
}

GameObject* Card(GameObject* parent, std::string_view name, Color colour) {
    GameObject* card = UiKit::Child(parent, name);
    auto* img = card->AddComponent<Image>();
    img->color = colour;
    img->cornerRadius = UiKit::kCornerRadius;
    card->AddComponent<Shadow>();
    return card;
}

void Bind(Button* button, std::function<void()> action) {
    if (button) button->onClick.AddListener(std::move(action));
}

// One step button of the row for `kind`: its disc picture, the accent ring shown on the step on
// show, and its StepsButton with the three pictures of the kind.
StepsButData MakeStepButton(SequenceSteps kind, GameObject* row) {
    GameObject* obj = UiKit::Child(row, "StepBut_" + std::string(EnumName(kind)));
    auto* size = obj->AddComponent<LayoutElement>();
    size->preferredWidth = size->minWidth = kStepButtonSize;
    size->preferredHeight = size->minHeight = kStepButtonSize;
    auto* img = obj->AddComponent<Image>();
    img->raycastTarget = false;
    GameObject* ring = UiKit::Child(obj, "HighLight");
    Place(ring, {0, 0}, {1, 1}, {-14, -14}, {14, 14});
    auto* ringImg = ring->AddComponent<Image>();
    ringImg->sprite = StepIcons::HighlightRing();
    ringImg->raycastTarget = false;
    ring->SetActive(false);
    auto* button = obj->AddComponent<StepsButton>();
    button->butImg = img;
    button->defaultSprite = StepIcons::Icon(kind, StepIcons::State::Default);
    button->selectedSprite = StepIcons::Icon(kind, StepIcons::State::Selected);
    button->highlightSpr = StepIcons::Icon(kind, StepIcons::State::Highlight);
    button->highLightSprite = ring;
    button->Reset();
    obj->SetActive(false);
    return StepsButData{kind, obj, std::string(EnumName(kind))};
}

// The turn, zoom, move and reset controls of the camera-less view, in `content` (so the view frames
// the parts beside them). `views` shows them only while they apply.
void BuildViewControls(GameObject* content, GameObject* caution) {
    auto* views = content->AddComponent<ViewControlPanelUI>();
    // The caution: one column with the controls at the right of a wide screen, under the step card
    // on a tall one.
    views->cautionRect = UiKit::RectOf(caution);
    views->wideAnchor = {1, 1};
    views->wideOffsetMin = {-UiKit::kMargin - kViewControlsWidth, -UiKit::kMargin - kCautionHeight};
    views->wideOffsetMax = {-UiKit::kMargin, -UiKit::kMargin};
    views->tallAnchor = {0, 1};
    const float below = -UiKit::kMargin - kCardHeight - 24;
    views->tallOffsetMin = {UiKit::kMargin, below - kCautionHeight};
    views->tallOffsetMax = {UiKit::kMargin + kCardWidth, below};
    GameObject* panel = UiKit::Child(content, "ViewControlsPanel");
    Place(panel, {1, 0}, {1, 0}, {-UiKit::kMargin - kViewControlsWidth, kViewControlsBottom},
          {-UiKit::kMargin, kViewControlsBottom + kViewControlsHeight});
    views->controlsPanelObj = panel;
    struct Control {
        const char* name;
        const char* label;
        int column, row;  // row 0 at the top
        void (ViewControlPanelUI::*action)();
    };
    const Control controls[] = {
        {"TurnLeftBut", "\u25C0", 0, 0, &ViewControlPanelUI::TurnLeftBut},
        {"TurnUpBut", "\u25B2", 1, 0, &ViewControlPanelUI::TurnUpBut},
        {"TurnRightBut", "\u25B6", 2, 0, &ViewControlPanelUI::TurnRightBut},
        {"ZoomInBut", "+", 3, 0, &ViewControlPanelUI::ZoomInBut},
        {"MoveModeBut", "Move", 0, 1, &ViewControlPanelUI::MoveModeBut},
        {"TurnDownBut", "\u25BC", 1, 1, &ViewControlPanelUI::TurnDownBut},
        {"ResetViewBut", "Reset view", 2, 1, &ViewControlPanelUI::ResetViewBut},
        {"ZoomOutBut", "\u2212", 3, 1, &ViewControlPanelUI::ZoomOutBut},
    };
    Ref<ViewControlPanelUI> ref(views);
    for (const Control& c : controls) {
        auto action = c.action;
        Button* b = UiKit::OutlinedButton(panel, c.name, c.label, [ref, action] {
            if (ViewControlPanelUI* v = ref.get()) (v->*action)();
        });
        const float x = static_cast<float>(c.column) * (kViewControlSize + kViewControlGap);
        const float y = -static_cast<float>(c.row) * (kViewControlSize + kViewControlGap);
        Place(b->gameObject(), {0, 1}, {0, 1}, {x, y - kViewControlSize}, {x + kViewControlSize, y});
        if (Text* label = UiKit::ButtonLabel(b)) {
            UiKit::RectOf(label->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {8, 8}, {-8, -8});
            // Words wrap to two lines at the caption size; the glyphs stay large.
            if (std::isalpha(static_cast<unsigned char>(c.label[0])) && c.label[1]) {
                label->fontSize = UiKit::kCaptionSize;
                label->fitToBox = true;
            } else {
                label->fontSize = UiKit::kTitleSize;
            }
        }
        if (action == &ViewControlPanelUI::MoveModeBut)
            if (auto* img = b->gameObject()->GetComponent<Image>()) {
                views->moveModeImg = img;
                views->moveOffColor = img->color;
                views->moveOnColor = UiKit::kAccent;
            }
    }
}

void BuildSequenceContentPanel(GameObject* panel, ControlFlowUI* ui) {
    // The 3D view shows through the panel; only its cards and controls are drawn.
    if (auto* bg = panel->GetComponent<Image>()) {
        bg->color = Color{0, 0, 0, 0};
        bg->raycastTarget = false;
    }

    GameObject* bar = UiKit::Child(panel, "TopBar");
    Place(bar, {0, 1}, {1, 1}, {0, -kTopBarHeight}, {0, 0});
    bar->AddComponent<Image>()->color = UiKit::kPrimary;
    bar->AddComponent<Shadow>();
    Button* close = UiKit::PrimaryButton(bar, "ContentProcedurecloseBut", "\u2715",
                                         [ui] { ui->ContentProcedurecloseBut(); });
    Place(close->gameObject(), {0, 0}, {0, 1}, {0, 0}, {kTopBarHeight, 0});
    UiKit::BindKey(close, UIKey::Escape);
    if (Text* glyph = UiKit::ButtonLabel(close)) glyph->fontSize = UiKit::kTitleSize;
    // Re-anchors the content when it drifts off the machine: the current target's data set is
    // loaded again and its object shown.
    Button* anchor = UiKit::PrimaryButton(bar, "ARBut", "AR", [] {
        if (ControlFlowManager* player = ControlFlowManager::Instance.get()) player->ARBut();
    });
    Place(anchor->gameObject(), {1, 0}, {1, 1}, {-kTopBarHeight, 0}, {0, 0});
    Text* procedure = Label(bar, "CurrentProcedureTxt", UiKit::kHeaderSize, Color::white(), FontStyle::Bold,
                            TextAnchor::MiddleLeft);
    Place(procedure->gameObject(), {0, 0.4f}, {1, 1}, {kTopBarHeight + 24, 0},
          {-kTopBarHeight - UiKit::kMargin, 0});
    Text* model = Label(bar, "ModelNameTxt", UiKit::kCaptionSize, Color::white(), FontStyle::Normal,
                        TextAnchor::MiddleLeft);
    Place(model->gameObject(), {0, 0}, {1, 0.4f}, {kTopBarHeight + 24, 8},
          {-kTopBarHeight - UiKit::kMargin, 0});
    ui->currentProcedureTxt = procedure;
    ui->modelNameTxt = model;

    GameObject* content = UiKit::Child(panel, "ProcedureContent");
    Place(content, {0, 0}, {1, 1}, {0, 0}, {0, -kTopBarHeight});
    ui->procedureContent = content;

    // The step card: sequence, step title, instruction and the precaution text of Cause steps.
    GameObject* card = Card(content, "StepCard", Color{1, 1, 1, 0.94f});
    Place(card, {0, 1}, {0, 1}, {UiKit::kMargin, -UiKit::kMargin - kCardHeight},
          {UiKit::kMargin + kCardWidth, -UiKit::kMargin});
    auto* column = card->AddComponent<VerticalLayoutGroup>();
    column->padding = RectOffset{40, 40, 32, 32};
    column->spacing = 16;
    column->childControlWidth = column->childControlHeight = true;
    column->childForceExpandWidth = true;
    column->childForceExpandHeight = false;
    // Texts in boxes of fixed height shrink and then end in an ellipsis rather than run into the
    // instruction below them.
    auto fixed = [](Text* t, float h) {
        auto* e = t->gameObject()->AddComponent<LayoutElement>();
        e->preferredHeight = e->minHeight = h;
        t->fitToBox = true;
        return t;
    };
    ui->currentSequenceTxt = fixed(Label(card, "CurrentSequenceTxt", UiKit::kCaptionSize,
                                         UiKit::kTextSecondary, FontStyle::Bold, TextAnchor::UpperLeft),
                                   40);
    ui->currentStepNameTxt = fixed(Label(card, "CurrentStepNameTxt", UiKit::kTitleSize, UiKit::kText,
                                         FontStyle::Bold, TextAnchor::UpperLeft),
                                   150);
    Text* instruction =
        Label(card, "SequenceTxt", UiKit::kBodySize, UiKit::kText, FontStyle::Normal, TextAnchor::UpperLeft);
    instruction->gameObject()->AddComponent<LayoutElement>()->flexibleHeight = 1;
    ui->sequenceTxt = instruction;
    ui->precaustionDataTxt = fixed(Label(card, "PrecaustionDataTxt", UiKit::kCaptionSize, UiKit::kCaution,
                                         FontStyle::Bold, TextAnchor::UpperLeft),
                                   80);

    // The caution: the caution colours, a warning mark and the text, at the top right.
    GameObject* caution = Card(content, "CaustionPanel", UiKit::kCautionBackground);
    // As wide as the view controls under it: the two make one column at the right.
    Place(caution, {1, 1}, {1, 1}, {-UiKit::kMargin - kViewControlsWidth, -UiKit::kMargin - kCautionHeight},
          {-UiKit::kMargin, -UiKit::kMargin});
    if (auto* img = caution->GetComponent<Image>()) {
        img->outlineColor = UiKit::kCaution;
        img->outlineWidth = 4;
    }
    Text* mark = Label(caution, "CautionMark", UiKit::kTitleSize, UiKit::kCaution, FontStyle::Bold,
                       TextAnchor::UpperCenter);
    mark->text = "\u26A0";
    Place(mark->gameObject(), {0, 0}, {0, 1}, {16, 16}, {120, -24});
    Text* cautionText = Label(caution, "CaustionTxt", UiKit::kBodySize, UiKit::kCaution, FontStyle::Bold,
                              TextAnchor::MiddleLeft);
    Place(cautionText->gameObject(), {0, 0}, {1, 1}, {130, 24}, {-32, -24});
    cautionText->fitToBox = true;
    ui->caustionPanel = caution;
    ui->caustionTxt = cautionText;
    caution->SetActive(false);

    // The row of step buttons between the back and forward controls.
    // It sits high enough for the nested-step markers that hang under the button of the step on show.
    GameObject* row = UiKit::Child(content, "StepsRow");
    Place(row, {0, 0}, {1, 0}, {kNavButtonWidth + 2 * UiKit::kMargin, kMarkerRoom},
          {-kNavButtonWidth - 2 * UiKit::kMargin, kMarkerRoom + kStepButtonSize + 28});
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->spacing = 70;
    h->childAlignment = TextAnchor::MiddleCenter;
    h->childControlWidth = h->childControlHeight = true;
    h->childForceExpandWidth = h->childForceExpandHeight = false;
    ui->contentButParent = row;
    for (int k = 0; k < kSequenceStepsCount; ++k)
        ui->stepsButtonList.push_back(MakeStepButton(static_cast<SequenceSteps>(k), row));
    ui->stepButtonBuilder = MakeStepButton;

    Button* back =
        UiKit::OutlinedButton(content, "Content_BackwardBut", "Back", [ui] { ui->Content_BackWardBut(); });
    Place(back->gameObject(), {0, 0}, {0, 0}, {UiKit::kMargin, UiKit::kMargin},
          {UiKit::kMargin + kNavButtonWidth, UiKit::kMargin + UiKit::kButtonHeight});
    Button* forward =
        UiKit::PrimaryButton(content, "Content_FrwdBut", "Next", [ui] { ui->ContentForwardBut(); });
    Place(forward->gameObject(), {1, 0}, {1, 0}, {-UiKit::kMargin - kNavButtonWidth, UiKit::kMargin},
          {-UiKit::kMargin, UiKit::kMargin + UiKit::kButtonHeight});
    Button* skip =
        UiKit::OutlinedButton(content, "OptionalSequenceBut", "Skip", [ui] { ui->OptionalSequenceBut(); });
    Place(skip->gameObject(), {1, 0}, {1, 0},
          {-UiKit::kMargin - kNavButtonWidth, 2 * UiKit::kMargin + UiKit::kButtonHeight},
          {-UiKit::kMargin, 2 * UiKit::kMargin + 2 * UiKit::kButtonHeight});
    // The arrow keys are these buttons: the same moves, and only while they show and can be used.
    UiKit::BindKey(back, UIKey::LeftArrow);
    UiKit::BindKey(forward, UIKey::RightArrow);
    ui->content_BackwardButObj = back->gameObject();
    ui->content_FrwdButObj = forward->gameObject();
    ui->optionalSeqButObj = skip->gameObject();
    skip->gameObject()->SetActive(false);
    BuildViewControls(content, caution);

    // The sequence end card with the sequence controls: start the previous sequence, or the one
    // the run's position names. No move of the run shows it; it is hidden when a sequence starts.
    GameObject* end = Card(panel, "SequeneEndPanel", UiKit::kSurface);
    Place(end, {0.5f, 0.5f}, {0.5f, 0.5f}, {-450, -200}, {450, 200});
    Text* endTitle =
        Label(end, "Title", UiKit::kHeaderSize, UiKit::kText, FontStyle::Bold, TextAnchor::MiddleCenter);
    endTitle->text = "Sequence complete";
    Place(endTitle->gameObject(), {0, 0.5f}, {1, 1}, {32, 0}, {-32, -24});
    Button* previous =
        UiKit::OutlinedButton(end, "Sequence_BackwardBut", "Previous", [ui] { ui->Sequence_BackWardBut(); });
    Place(previous->gameObject(), {0, 0}, {0.5f, 0}, {48, 48}, {-16, 48 + UiKit::kButtonHeight});
    Button* next =
        UiKit::PrimaryButton(end, "Sequence_FrwdBut", "Continue", [ui] { ui->Sequence_ForWardBut(); });
    Place(next->gameObject(), {0.5f, 0}, {1, 0}, {16, 48}, {-48, 48 + UiKit::kButtonHeight});
    UiKit::BindKey(previous, UIKey::LeftArrow);
    UiKit::BindKey(next, UIKey::RightArrow);
    ui->sequeneEndPanel = end;
    ui->sequence_BackwardButObj = previous->gameObject();
    ui->sequence_frwdButObj = next->gameObject();
    end->SetActive(false);
}

// A diagnostics panel: header, the check to make, then back and continue. The language block's
// strings are, in order: title, message, continue label, back label.
template <class Panel>
Panel* BuildDiagnostics(GameObject* panel, LanguageEnum block) {
    auto* ui = panel->AddComponent<Panel>();
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    ui->langHolderRef = holder;
    UiKit::HeaderBar header = UiKit::Header(panel, "");
    GameObject* body = UiKit::Body(panel);
    Text* message = UiKit::BodyText(body, "MessageTxt", "");
    message->fontSize = UiKit::kHeaderSize;
    message->alignment = TextAnchor::MiddleCenter;
    message->gameObject()->AddComponent<LayoutElement>()->flexibleHeight = 1;
    GameObject* row = UiKit::Child(body, "Buttons");
    auto* rowSize = row->AddComponent<LayoutElement>();
    rowSize->preferredHeight = rowSize->minHeight = UiKit::kButtonHeight;
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->spacing = UiKit::kGap;
    h->childControlWidth = h->childControlHeight = true;
    h->childForceExpandWidth = h->childForceExpandHeight = true;
    Button* back = UiKit::OutlinedButton(row, "BackWardBut", "", [ui] { ui->BackWardBut(); });
    Button* forward = UiKit::PrimaryButton(row, "FrwdBut", "", [ui] { ui->FrwdBut(); });
    holder->Bind(header.title);
    holder->Bind(message);
    holder->Bind(UiKit::ButtonLabel(forward));
    holder->Bind(UiKit::ButtonLabel(back));
    holder->UseBuiltInTexts(block);
    return ui;
}

// The procedure end panel. The language block's strings are, in order: title, message, install
// label, home label; the main-menu and rate labels are the app's own.
void BuildProcedureEnd(GameObject* panel, ControlFlowUI* flow) {
    auto* ui = panel->AddComponent<ProcedureEndPanelUI>();
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    ui->langHolderRef = holder;
    UiKit::HeaderBar header = UiKit::Header(panel, "", "BackBut");
    Bind(header.back, [flow] { flow->ProcedureEnd_BackwardBut(); });
    // Home: back to the main scene, at the right of the header.
    Button* home = UiKit::PrimaryButton(header.bar, "MenuBut", "", [ui] { ui->MainMenuBut(); });
    Place(home->gameObject(), {1, 0}, {1, 1}, {-300, 30}, {-UiKit::kMargin, -30});
    ui->menuButOb = home->gameObject();

    GameObject* body = UiKit::Body(panel);
    Text* message = UiKit::TitleText(body, "MessageTxt", "");
    message->alignment = TextAnchor::MiddleCenter;
    auto* messageSize = message->gameObject()->AddComponent<LayoutElement>();
    messageSize->preferredHeight = messageSize->minHeight = 260;
    ui->messageTxt = message;

    GameObject* group = UiKit::Child(body, "ButGroup");
    auto* groupSize = group->AddComponent<LayoutElement>();
    groupSize->preferredHeight = groupSize->minHeight = 200 + UiKit::kButtonHeight;
    auto* h = group->AddComponent<HorizontalLayoutGroup>();
    h->spacing = UiKit::kGap;
    h->padding = RectOffset{200, 200, 200, 0};
    h->childAlignment = TextAnchor::UpperCenter;
    h->childControlWidth = h->childControlHeight = true;
    h->childForceExpandWidth = true;
    h->childForceExpandHeight = false;
    ui->butGroup = h;
    auto buttonHeight = [](Button* b) {
        auto* e = b->gameObject()->AddComponent<LayoutElement>();
        e->preferredHeight = e->minHeight = UiKit::kButtonHeight;
        return b->gameObject();
    };
    Button* install = UiKit::PrimaryButton(group, "InstallBut", "", [flow] { flow->InstallBut(); });
    ui->installButObj = buttonHeight(install);
    ui->mainmenuBut =
        buttonHeight(UiKit::PrimaryButton(group, "MainMenuBut", "Main Menu", [ui] { ui->MainMenuBut(); }));
    ui->rateBut = buttonHeight(UiKit::OutlinedButton(group, "RateBut", "Rate Us", [ui] { ui->RateUsBut(); }));

    holder->Bind(header.title);
    holder->Bind(message);
    holder->Bind(UiKit::ButtonLabel(install));
    holder->Bind(UiKit::ButtonLabel(home));
    holder->UseBuiltInTexts(LanguageEnum::ProcedureEndPanel);
}

// The confirmation pop-up of the rating panel. The main scene's notification service is gone while
// the player runs, so the rating panel carries its own, built inside the panel: it registers as the
// notification service the first time the panel is shown, and so never stands in for the main
// scene's while that one is still loaded (a model that fails to open reports through it).
void BuildRatingNotifier(GameObject* panel) {
    GameObject* obj = UiKit::Child(panel, "NotificationUIManager");
    Place(obj, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* notifier = obj->AddComponent<NotificationUIManager>();
    Ref<NotificationUIManager> ref(notifier);
    UiKit::PopupCard popup = UiKit::Popup(obj, "NotificationPopup");
    popup.root->SetActive(false);
    notifier->notificationMessageObject = popup.root;
    notifier->notificationHeaderTxt = popup.header;
    notifier->notificatinMessageTxt = popup.message;
    notifier->firstButton = popup.firstButton->gameObject();
    notifier->secondButton = popup.secondButton->gameObject();
    Bind(popup.firstButton, [ref] {
        if (NotificationUIManager* n = ref.get()) n->ClickActionButton1();
    });
    Bind(popup.secondButton, [ref] {
        if (NotificationUIManager* n = ref.get()) n->ClickActionButton2();
    });
    auto* holder = obj->AddComponent<LanguageTextHolder>();
    for (Text* t : {popup.header, popup.message, UiKit::ButtonLabel(popup.firstButton),
                    UiKit::ButtonLabel(popup.secondButton)})
        holder->Bind(t);
    notifier->langHolderRef = holder;
}

GameObject* PanelAt(const std::vector<Ref<GameObject>>& panelList, PanelNameEnum id) {
    auto i = static_cast<std::size_t>(id);
    return i < panelList.size() ? panelList[i].get() : nullptr;
}

}  // namespace

ControlFlowUI* BuildStepScreen(Scene& scene, PanelManager& panels, UIManager& loader) {
    const std::vector<Ref<GameObject>>& panelList = panels.panelList;
    auto* ui = GameObject::Create("ControlFlowUI", scene)->AddComponent<ControlFlowUI>();
    if (GameObject* panel = PanelAt(panelList, PanelNameEnum::SequenceContentPanel))
        BuildSequenceContentPanel(panel, ui);
    if (GameObject* panel = PanelAt(panelList, PanelNameEnum::DiagnosticPanel))
        BuildDiagnostics<DiagnosticsPanelUI>(panel, LanguageEnum::DiagnosticsPanel);
    if (GameObject* panel = PanelAt(panelList, PanelNameEnum::ProcedureDiagonsticPanel))
        BuildDiagnostics<ProcedureDiagontisticsPanelUI>(panel, LanguageEnum::SystemBoardDiagnosticsPanel);
    if (GameObject* panel = PanelAt(panelList, PanelNameEnum::ProcedureEndPanel))
        BuildProcedureEnd(panel, ui);
    if (GameObject* panel = PanelAt(panelList, PanelNameEnum::RateUsPanel)) {
        RateUsPanelUI* rate = BuildRateUsPanel(panel);
        loader.rateUsPanelUIRef = rate;
        BuildRatingNotifier(panel);
        rate->procedureEndSwitch = [] {
            if (PanelManager* pm = PanelManager::Instance.get())
                pm->SwitchPanels(PanelNameEnum::ProcedureEndPanel);
        };
    }
    return ui;
}
