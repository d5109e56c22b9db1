/*
 * Builds the widget trees of the panels shown before a run, in code, and connects them to their
 * controllers. The entry point looks up each panel object by its enum value and hands it to one
 * builder, which adds the controller, lays out header and body, routes clicks to the controller's
 * methods and stores in its fields the widgets it needs later. The finished controller goes into
 * the UIManager. The last function builds nothing: it picks up controllers that already sit on
 * their panels, so the step screen has to be built before it runs.
 */
#include "player/scene/ProcedurePanelsBuilder.h"

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CataloguePanelBuilder.h"
#include "catalogue/ProceedBoxUI.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "player/marks/ToolPictures.h"
#include "player/panels/ARControlPanelUI.h"
#include "player/panels/CheckListUI.h"
#include "player/panels/DiagnosticsPanelUI.h"
#include "player/panels/NavigationControlPanelUI.h"
#include "player/panels/PanelManager.h"
#include "player/panels/PartConfirmationPanelUI.h"
#include "player/panels/PositionSystemPanelUI.h"
#include "player/panels/ProcedureDiagontisticsPanelUI.h"
#include "player/panels/ProcedureEndPanelUI.h"
#include "player/panels/ProcedurePanelUI.h"
#include "player/panels/ProcedurePrefabCallBack.h"
#include "player/panels/SafetyPrecausionsPanelUI.h"
#include "player/panels/ToolsNeedPanelUI.h"
#include "player/panels/UIManager.h"
#include "player/steps/ControlFlowUI.h"
#include "ui/Button.h"
#include "ui/GridLayoutGroup.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/ShortcutKey.h"
#include "ui/ShortcutKey.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// The enum value is the index into panelList, so the list must keep the enum's order. A value past
// the end gives null, as does an empty entry, and callers then skip that panel.
GameObject* PanelAt(PanelManager& panels, PanelNameEnum id) {
    auto i = static_cast<std::size_t>(id);
    return i < panels.panelList.size() ? panels.panelList[i].get() : nullptr;
}

// The listener holds a Ref and looks the target up at the moment of the click, so a click that
// finds no target does nothing. A null button is accepted, which lets builders pass a header's
// back button without testing it.
template <class T, class Fn>
void OnClick(Button* button, Ref<T> target, Fn fn) {
    if (!button) return;
    button->onClick.AddListener([target, fn] {
        if (T* t = target.get()) (t->*fn)();
    });
}

// Minimum and preferred height are set to the same value, so the layout neither squeezes the
// object below it nor asks for more. A positive `flexible` also claims a share of spare height. An
// existing LayoutElement is reused, so a second call overwrites the first instead of adding a
// rival element.
LayoutElement* Sized(GameObject* obj, float height, float flexible = -1) {
    auto* le = obj->GetComponent<LayoutElement>();
    if (!le) le = obj->AddComponent<LayoutElement>();
    le->minHeight = le->preferredHeight = height;
    le->flexibleHeight = flexible;
    return le;
}

// Zero height of its own but flexible, so it soaks up the column's spare height and pushes
// whatever is added after it to the bottom.
void Spacer(GameObject* column) {
    Sized(UiKit::Child(column, "Spacer"), 0, 1);
}

// Binds the panel's widgets to `block`, whose English texts they then show.
LanguageTextHolder* Holder(GameObject* panel, LanguageEnum block, const std::vector<Text*>& texts) {
    // Binding order decides which string of the block lands in which widget, so `texts` must
    // follow the block's order. The block is applied last, once all the widgets are bound.
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    for (Text* t : texts) holder->Bind(t);
    holder->UseBuiltInTexts(block);
    return holder;
}

// Returns its argument so that it can wrap the call that creates the text.
Text* Secondary(Text* t) {
    t->color = UiKit::kTextSecondary;
    return t;
}

// A white rounded tile with a soft shadow.
Image* Tile(GameObject* obj) {
    // The image is returned because a card that is also a button needs it as its target graphic.
    auto* img = obj->AddComponent<Image>();
    img->color = UiKit::kSurface;
    img->cornerRadius = UiKit::kCornerRadius;
    obj->AddComponent<Shadow>();
    return img;
}

// A vertically scrolling grid filling what its column leaves; returns the grid's content.

Image* Picture(GameObject* parent, std::string_view name) {
    auto* img = UiKit::Child(parent, name)->AddComponent<Image>();
    img->preserveAspect = true;
    // The picture takes no presses itself, so they reach the tile it lies on.
    img->raycastTarget = false;
    return img;
}

// --- procedure list ---

// Two cards side by side in the portrait body (its width less the grid's shadow padding).
constexpr float kCardWidth = 460, kCardHeight = 440;

// Builds one card as a pattern. Its callback component keeps references to the picture, caption
// and selection frame, so code that fills in a card goes through those fields and needs no search
// by name.
GameObject* ProcedureCardTemplate(GameObject* templates) {
    GameObject* card = UiKit::Child(templates, "ProcedureCard");
    Image* frame = Tile(card);
    auto* cb = card->AddComponent<ProcedurePrefabCallBack>();
    cb->highLightColor = UiKit::kPrimary;
    cb->placeholderSpr = UiKit::PlaceholderSprite();

    GameObject* picture = UiKit::Child(card, "proccedureImg");
    // The card is split at 28% of its height. At 440 high the split lies at 123.2: the picture
    // runs from there to 416, 24 below the top, and is 412 wide. The caption gets the band
    // beneath, from 12 to 123.2. Both fractions must change together or the two overlap.
    UiKit::RectOf(picture)->SetAnchorsAndOffsets({0, 0.28f}, {1, 1}, {24, 0}, {-24, -24});
    auto* img = picture->AddComponent<Image>();
    img->preserveAspect = true;
    img->raycastTarget = false;
    cb->proccedureImg = img;

    GameObject* caption = UiKit::Child(card, "ProcedureTxt");
    UiKit::RectOf(caption)->SetAnchorsAndOffsets({0, 0}, {1, 0.28f}, {20, 12}, {-20, 0});
    auto* txt = caption->AddComponent<Text>();
    txt->fontSize = UiKit::kBodySize;
    txt->fontStyle = FontStyle::Bold;
    txt->color = Color::black();
    txt->alignment = TextAnchor::MiddleCenter;
    txt->raycastTarget = false;
    // A long name shrinks and then ends in "…" inside the caption band, never breaking a word.
    txt->fitToBox = true;
    cb->ProcedureTxt = txt;

    // The selection frame: an accent outline over the tile.
    GameObject* highlight = UiKit::Child(card, "highLightObj");
    UiKit::RectOf(highlight)->Stretch();
    auto* outline = highlight->AddComponent<Image>();
    // The fill is clear and only the outline is drawn, so the picture and caption stay visible
    // inside the frame. It ignores presses too, otherwise it would cover the card's button once
    // shown.
    outline->color = Color::clear();
    outline->cornerRadius = UiKit::kCornerRadius;
    outline->outlineWidth = 8;
    outline->outlineColor = UiKit::kAccent;
    outline->raycastTarget = false;
    // A card starts unselected.
    highlight->SetActive(false);
    cb->highLightObj = highlight;

    auto* button = card->AddComponent<Button>();
    // The tile is the graphic that reacts, so the whole card darkens when pressed. No click
    // listener is attached here.
    button->targetGraphic = frame;
    button->colors.pressedColor = Color{0.85f, 0.85f, 0.85f, 1};
    return card;
}

ProcedurePanelUI* BuildProcedureList(GameObject* panel) {
    // The controller is created before any widget because the click handlers below need a Ref to
    // it.
    auto* ui = panel->AddComponent<ProcedurePanelUI>();
    Ref<ProcedurePanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select the Part", "BackBut");
    OnClick(header.back, ref, &ProcedurePanelUI::BackBut);

    GameObject* body = UiKit::Body(panel);
    Text* question = Secondary(UiKit::BodyText(body, "QuestionTxt", "Which part do you want to replace?"));
    GameObject* content = UiKit::ScrollGrid(body, "ProcedureScroll", {kCardWidth, kCardHeight});
    // This panel uses a ProceedBoxUI where simpler panels use a plain button. The click is wired
    // to the button inside the box, while the controller keeps the box itself.
    ProceedBoxUI* proceed = ProceedControl(body, "Proceed");
    OnClick(proceed->proceedBut.get(), ref, &ProcedurePanelUI::ProceedBut);

    GameObject* templates = UiKit::Child(panel, "Templates");
    // Switched off before the card is built beneath it, so the pattern itself is never on show.
    templates->SetActive(false);
    ui->procedureTemplate = ProcedureCardTemplate(templates);
    ui->procedureContent = content;
    ui->proceedBoxUIRef = proceed;
    ui->langHolderRef =
        Holder(panel, LanguageEnum::PartReplacement, {header.title, question, proceed->proceedTxt.get()});

    // The offer to continue a run left part way; the main scene's notifications are gone while the
    // player runs. Its texts are the app's own, in no language file.
    UiKit::PopupCard offer = UiKit::Popup(panel, "ContinueRunPopUp");
    offer.header->text = "Continue where you left off";
    UiKit::ButtonLabel(offer.firstButton)->text = "Continue";
    UiKit::ButtonLabel(offer.secondButton)->text = "Start Over";
    offer.firstButton->gameObject()->name = "ContinueBut";
    offer.secondButton->gameObject()->name = "StartOverBut";
    OnClick(offer.firstButton, ref, &ProcedurePanelUI::ContinueRunBut);
    OnClick(offer.secondButton, ref, &ProcedurePanelUI::StartOverBut);
    // Escape keeps the run (Continue): starting over forgets it, so it takes a deliberate press.
    if (auto* key = offer.secondButton->GetComponent<ShortcutKey>()) DestroyImmediate(key);
    // The offer stays hidden until the controller activates its root. The message is left for the
    // controller to fill, since only the heading and the button labels are fixed here.
    offer.root->SetActive(false);
    ui->continueRunPopUp = offer.root;
    ui->continueRunTxt = offer.message;
    return ui;
}

// --- part confirmation ---

PartConfirmationPanelUI* BuildPartConfirmation(GameObject* panel) {
    // The column reads from top to bottom: the part's tile, the run order, the model's tile, then
    // the proceed button. The texts and pictures that depend on the chosen procedure are created
    // empty and handed to the controller at the end.
    auto* ui = panel->AddComponent<PartConfirmationPanelUI>();
    Ref<PartConfirmationPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Confirm the Part", "BackBut");
    OnClick(header.back, ref, &PartConfirmationPanelUI::BackBut);
    GameObject* body = UiKit::Body(panel);

    // The part: its picture over its name.
    GameObject* part = UiKit::Child(body, "PartTile");
    Tile(part);
    Sized(part, 760);
    auto* partColumn = part->AddComponent<VerticalLayoutGroup>();
    partColumn->padding = RectOffset{32, 32, 32, 32};
    partColumn->spacing = 24;
    partColumn->childForceExpandHeight = false;
    Image* partImg = Picture(part, "procedurePartImg");
    // Of the tile's 760, padding takes 64 and the gap 24, leaving 672 for picture and name. The
    // picture asks for at least 520 and is the flexible child, so it grows into what the name does
    // not use. Forced expansion is off above, or the name would claim a share as well.
    Sized(partImg->gameObject(), 520, 1);
    Text* procedureTxt = UiKit::TitleText(part, "procedureTxt", "");
    procedureTxt->alignment = TextAnchor::MiddleCenter;
    procedureTxt->fontSize = UiKit::kHeaderSize;

    // The run: the part comes out, then goes back in.
    GameObject* run = UiKit::Child(body, "RunOrder");
    Sized(run, 72);
    auto* runRow = run->AddComponent<HorizontalLayoutGroup>();
    runRow->spacing = UiKit::kGap;
    // Without forced expansion the two words and the arrow keep their own widths and sit together
    // in the middle, rather than being spread over the row.
    runRow->childForceExpandWidth = false;
    runRow->childAlignment = TextAnchor::MiddleCenter;
    Text* removal = UiKit::BodyText(run, "RemovalTxt", "Removal");
    Text* arrow = UiKit::BodyText(run, "RunArrow", "\u2192");
    Text* installation = UiKit::BodyText(run, "InstallationTxt", "Installation");
    for (Text* t : {removal, arrow, installation}) {
        t->alignment = TextAnchor::MiddleCenter;
        t->fontStyle = FontStyle::Bold;
        t->color = UiKit::kPrimary;
    }

    // The model the part belongs to: its picture beside its name and line.
    GameObject* model = UiKit::Child(body, "ModelTile");
    Tile(model);
    Sized(model, 280);
    auto* modelRow = model->AddComponent<HorizontalLayoutGroup>();
    modelRow->padding = RectOffset{24, 24, 24, 24};
    modelRow->spacing = UiKit::kGap;
    modelRow->childForceExpandWidth = false;
    Image* modelImg = Picture(model, "modelImg");
    // Sized sets heights only, so the width is fixed by hand here: the picture always gets 320,
    // and the names column, with flexible width 1, takes the rest of the row.
    auto* modelImgLe = modelImg->gameObject()->AddComponent<LayoutElement>();
    modelImgLe->minWidth = modelImgLe->preferredWidth = 320;
    GameObject* names = UiKit::Child(model, "ModelNames");
    auto* namesLe = names->AddComponent<LayoutElement>();
    namesLe->flexibleWidth = 1;
    auto* namesColumn = names->AddComponent<VerticalLayoutGroup>();
    namesColumn->spacing = 12;
    namesColumn->childAlignment = TextAnchor::MiddleLeft;
    namesColumn->childForceExpandHeight = false;
    Text* modelName = UiKit::BodyText(names, "modelNameTxt", "");
    modelName->fontSize = UiKit::kHeaderSize;
    modelName->fontStyle = FontStyle::Bold;
    Text* formFactor = Secondary(UiKit::BodyText(names, "formFactorTxt", ""));

    // The three blocks above take 760 + 72 + 280 = 1112 plus the gaps; the spacer absorbs what
    // remains so that the proceed button sits at the bottom.
    Spacer(body);
    Button* proceed = UiKit::PrimaryButton(body, "ProceedBut", "Proceed");
    OnClick(proceed, ref, &PartConfirmationPanelUI::ProceedBut);

    ui->placeholderSpr = UiKit::PlaceholderSprite();
    ui->procedurePartImg = partImg;
    ui->procedureTxt = procedureTxt;
    ui->modelImg = modelImg;
    ui->modelNameTxt = modelName;
    ui->formFactorTxt = formFactor;
    // The part name, model name and form factor are left out because they come from the chosen
    // procedure, and the arrow because it is only a glyph. Adding a text in the middle of this
    // list would shift the strings of those after it.
    ui->langHolderRef = Holder(panel, LanguageEnum::PartConfirmation,
                               {header.title, removal, installation, UiKit::ButtonLabel(proceed)});
    return ui;
}

// --- tools you will need ---

ToolsNeedPanelUI* BuildToolsNeed(GameObject* panel) {
    auto* ui = panel->AddComponent<ToolsNeedPanelUI>();
    Ref<ToolsNeedPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Tools You Need", "BackBut");
    OnClick(header.back, ref, &ToolsNeedPanelUI::BackBut);
    GameObject* body = UiKit::Body(panel);
    Text* hint = Secondary(UiKit::BodyText(body, "HintTxt", "Have these tools at hand before you start."));
    GameObject* content = UiKit::ScrollGrid(body, "ToolScroll", {kCardWidth, 400});
    // One tile is made for each known tool, not just for those a procedure needs. The index is
    // cast straight to ToolsName, so the enum must count up from 0 in the same order as
    // kToolsNames.
    for (std::size_t i = 0; i < kToolsNames.size(); ++i) {
        const auto name = static_cast<ToolsName>(i);
        GameObject* tile = UiKit::Child(content, std::string("Tool_") + std::string(ToolsNameText(name)));
        Tile(tile);
        Image* picture = Picture(tile, "ToolImg");
        // Tiles are 400 high, so the split at a quarter lies at 100: the picture spans 100 to 376
        // and the caption 12 to 100.
        UiKit::RectOf(picture->gameObject())->SetAnchorsAndOffsets({0, 0.25f}, {1, 1}, {24, 0}, {-24, -24});
        picture->sprite = ToolPictures::Picture(name);
        GameObject* caption = UiKit::Child(tile, "ToolTxt");
        UiKit::RectOf(caption)->SetAnchorsAndOffsets({0, 0}, {1, 0.25f}, {16, 12}, {-16, 0});
        auto* txt = caption->AddComponent<Text>();
        // The caption uses the display name, while the object's name uses ToolsNameText. Wording
        // shown to the user can therefore change without breaking lookups by path.
        txt->text = std::string(ToolPictures::DisplayName(name));
        txt->fontSize = UiKit::kCaptionSize + 4;
        txt->fontStyle = FontStyle::Bold;
        txt->color = UiKit::kText;
        txt->alignment = TextAnchor::MiddleCenter;
        txt->raycastTarget = false;
        // Every tile starts hidden and is recorded with its tool, so the controller can switch on
        // the ones it wants by comparing names.
        tile->SetActive(false);
        ui->toolDataList.push_back(ToolsData{name, tile});
    }
    ui->productToolDataList = ToolPictures::ToolsTable();
    Button* proceed = UiKit::PrimaryButton(body, "ProceedBut", "Proceed");
    OnClick(proceed, ref, &ToolsNeedPanelUI::ProceedBut);
    ui->langHolderRef =
        Holder(panel, LanguageEnum::ToolsPanel, {header.title, hint, UiKit::ButtonLabel(proceed)});
    return ui;
}

// --- position of the system ---

PositionSystemPanelUI* BuildPositionSystem(GameObject* panel) {
    auto* ui = panel->AddComponent<PositionSystemPanelUI>();
    Ref<PositionSystemPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Position the System", "BackBut");
    OnClick(header.back, ref, &PositionSystemPanelUI::BackBut);
    GameObject* body = UiKit::Body(panel);
    Text* hint = Secondary(UiKit::BodyText(body, "HintTxt", "Place the system as shown in the picture."));
    GameObject* frame = UiKit::Child(body, "PositionTile");
    Tile(frame);
    // The picture's tile is itself the flexible item, at least 600 high and growing into the spare
    // height. That keeps the proceed button at the bottom without a spacer.
    Sized(frame, 600, 1);
    Image* picture = Picture(frame, "positionImg");
    UiKit::RectOf(picture->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {24, 24}, {-24, -24});
    Button* proceed = UiKit::PrimaryButton(body, "ProceedBut", "Proceed");
    OnClick(proceed, ref, &PositionSystemPanelUI::ProceedBut);
    ui->positionImg = picture;
    ui->langHolderRef =
        Holder(panel, LanguageEnum::PositionSystem, {header.title, hint, UiKit::ButtonLabel(proceed)});
    return ui;
}

// --- safety precautions ---

constexpr int kSafetyChecks = 3;

SafetyPrecausionsPanelUI* BuildSafetyPrecautions(GameObject* panel) {
    auto* ui = panel->AddComponent<SafetyPrecausionsPanelUI>();
    Ref<SafetyPrecausionsPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Safety Precautions", "BackBut");
    OnClick(header.back, ref, &SafetyPrecausionsPanelUI::BackBut);
    GameObject* body = UiKit::Body(panel);
    GameObject* checks = UiKit::Child(body, "CheckList");
    auto* column = checks->AddComponent<VerticalLayoutGroup>();
    column->spacing = UiKit::kGap;
    column->padding = RectOffset{8, 8, 8, 8};
    column->childForceExpandHeight = false;
    auto* list = checks->AddComponent<CheckListUI>();
    // Collects the texts in binding order while the rows are built: the title, one label per
    // check, then the proceed label. With three checks that makes five entries.
    std::vector<Text*> texts{header.title};
    for (int i = 0; i < kSafetyChecks; ++i) {
        Toggle* toggle = UiKit::ToggleRow(checks, "Check_" + std::to_string(i), "");
        // The check starts cleared, and no change event is raised for it while the panel is still
        // being put together.
        toggle->SetIsOnWithoutNotify(false);
        Sized(toggle->gameObject(), 160);
        // The new value is dropped and the controller is told only that something changed, so one
        // handler serves all the rows.
        toggle->onValueChanged.AddListener([ref](bool) {
            if (SafetyPrecausionsPanelUI* p = ref.get()) p->ChekListSelect();
        });
        // The label is found by its child name, "Label". If there is none, the null still takes
        // its place in both lists, so later entries keep their positions.
        Text* label = nullptr;
        if (GameObject* l = toggle->gameObject()->Find("Label")) label = l->GetComponent<Text>();
        list->checkList.push_back(ToggleRefHolder{toggle->gameObject(), toggle, label});
        texts.push_back(label);
    }
    // The list's height is worked out by hand: three rows of 160, two gaps between them, and 16
    // for the padding of 8 above and below, which gives 496 plus twice kGap. The 160 must match
    // the row height set in the loop.
    Sized(checks, kSafetyChecks * 160 + (kSafetyChecks - 1) * UiKit::kGap + 16);
    Spacer(body);
    ProceedBoxUI* proceed = ProceedControl(body, "Proceed");
    OnClick(proceed->proceedBut.get(), ref, &SafetyPrecausionsPanelUI::ProceedBut);
    texts.push_back(proceed->proceedTxt.get());

    ui->checkListUIRef = list;
    ui->proceedBoxUIRef = proceed;
    ui->langHolderRef = Holder(panel, LanguageEnum::SafetyPrecautions, texts);
    return ui;
}

// --- the control tutorials ---

struct TutorialLine {
    // Both pointers refer to string literals at the call sites. The struct does not own them, and
    // they are read only while the rows are built.
    const char* glyph;
    const char* text;
};

// A tutorial: the header, one row per control (its glyph in a primary disc beside what it does),
// the play control and the proceed button.
template <class Panel>
Panel* BuildTutorial(GameObject* panel, std::string_view title, std::string_view intro,
                     const std::vector<TutorialLine>& lines) {
    // Panel must have BackBut, PlayBut and ProceedBut, each callable without arguments, or the
    // template does not compile. No text holder is added, so the wording stays exactly as passed
    // in.
    auto* ui = panel->AddComponent<Panel>();
    Ref<Panel> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, title, "BackBut");
    OnClick(header.back, ref, &Panel::BackBut);
    GameObject* body = UiKit::Body(panel);
    Secondary(UiKit::BodyText(body, "IntroTxt", intro));
    int n = 0;
    for (const TutorialLine& line : lines) {
        GameObject* row = UiKit::Child(body, "Control_" + std::to_string(n++));
        Tile(row);
        // Less the padding of 24 at top and bottom, a row of 170 leaves 122, enough for the disc
        // of 110.
        Sized(row, 170);
        auto* h = row->AddComponent<HorizontalLayoutGroup>();
        h->padding = RectOffset{24, 24, 24, 24};
        h->spacing = UiKit::kGap;
        h->childForceExpandWidth = false;
        h->childAlignment = TextAnchor::MiddleLeft;
        GameObject* disc = UiKit::Child(row, "Icon");
        auto* le = disc->AddComponent<LayoutElement>();
        le->minWidth = le->preferredWidth = 110;
        le->minHeight = le->preferredHeight = 110;
        auto* discImg = disc->AddComponent<Image>();
        discImg->color = UiKit::kPrimary;
        // Half of the disc's side of 110, which turns the square image into a circle.
        discImg->cornerRadius = 55;
        discImg->raycastTarget = false;
        GameObject* glyph = UiKit::Child(disc, "Glyph");
        UiKit::RectOf(glyph)->Stretch();
        auto* g = glyph->AddComponent<Text>();
        g->text = line.glyph;
        g->fontSize = 56;
        g->fontStyle = FontStyle::Bold;
        g->color = Color::white();
        g->alignment = TextAnchor::MiddleCenter;
        g->raycastTarget = false;
        Text* t = UiKit::BodyText(row, "Txt", line.text);
        t->alignment = TextAnchor::MiddleLeft;
        auto* tle = t->gameObject()->AddComponent<LayoutElement>();
        // The text takes all the width the disc leaves, so long lines wrap inside the row.
        tle->flexibleWidth = 1;
    }
    Spacer(body);
    Button* play = UiKit::OutlinedButton(body, "PlayBut", "Play the Video");
    OnClick(play, ref, &Panel::PlayBut);
    Button* next = UiKit::PrimaryButton(body, "ProceedBut", "Next");
    OnClick(next, ref, &Panel::ProceedBut);
    return ui;
}

// The close control of the full-screen step video, at its top right: a round dark button with a
// white cross.
void AddVideoCloseControl(PanelManager& panels) {
    GameObject* video = panels.fullScreenVideoObj.get();
    // Without a video object there is nothing to close, and the rest of the panels are still
    // built.
    if (!video) return;
    GameObject* obj = UiKit::Child(video, "CloseBut");
    RectTransform* rt = UiKit::RectOf(obj);
    // Anchors and pivot all lie at the top right corner, so the position is the distance between
    // the two corners. The negative values move the button inwards by one margin each way.
    rt->anchorMin = rt->anchorMax = {1, 1};
    rt->pivot = {1, 1};
    rt->sizeDelta = {120, 120};
    rt->anchoredPosition = {-UiKit::kMargin, -UiKit::kMargin};
    auto* disc = obj->AddComponent<Image>();
    disc->color = Color{0, 0, 0, 0.6f};
    // Half of 120, so the button is round. The disc catches the press, as the cross above it is
    // not a raycast target.
    disc->cornerRadius = 60;
    auto* button = obj->AddComponent<Button>();
    button->targetGraphic = disc;
    GameObject* glyph = UiKit::Child(obj, "Label");
    UiKit::RectOf(glyph)->Stretch();
    auto* cross = glyph->AddComponent<Text>();
    cross->text = "\u2715";
    cross->fontSize = 56;
    cross->fontStyle = FontStyle::Bold;
    cross->color = Color::white();
    cross->alignment = TextAnchor::MiddleCenter;
    cross->raycastTarget = false;
    OnClick(button, Ref<PanelManager>(&panels), &PanelManager::DisableFullScreen_Video);
}

}  // namespace

// The builders add their widgets without looking for earlier ones, so this is meant to run once,
// on empty panels. Each lookup stands alone: a missing panel leaves its UIManager field untouched
// and does not stop the others.
void BuildProcedurePanels(PanelManager& panels, UIManager& ui) {
    AddVideoCloseControl(panels);
    if (GameObject* p = PanelAt(panels, PanelNameEnum::ProcedurePanel))
        ui.procedurePanelUIRef = BuildProcedureList(p);
    if (GameObject* p = PanelAt(panels, PanelNameEnum::PartConfirmationPanel))
        ui.partConfirmationPanelUIRef = BuildPartConfirmation(p);
    if (GameObject* p = PanelAt(panels, PanelNameEnum::ToolsyouWillNeedPanel))
        ui.toolsNeedPanelUIRef = BuildToolsNeed(p);
    if (GameObject* p = PanelAt(panels, PanelNameEnum::PositionSelectionPanel))
        ui.positionSystemPanelUIREf = BuildPositionSystem(p);
    if (GameObject* p = PanelAt(panels, PanelNameEnum::SafetyPrecausionPanel))
        ui.safetyPrecausionsPanelUIRef = BuildSafetyPrecautions(p);
    // Both tutorials share one template and differ only in controller type and wording. Rows
    // appear in the order listed, so a control is added or moved by editing this list alone.
    if (GameObject* p = PanelAt(panels, PanelNameEnum::NavigationControlPanel))
        ui.navigationControlPanelUIRef = BuildTutorial<NavigationControlPanelUI>(
            p, "Navigation Controls", "The step screen is driven by a few controls:",
            {{"\u2192", "Next step: shows the following step of the sequence."},
             {"\u2190", "Previous step: goes back one step."},
             {"1", "Step buttons: jump to any step of the sequence."},
             {"\u2715", "Close: returns to the list of sequences."}});
    if (GameObject* p = PanelAt(panels, PanelNameEnum::ARControlPanel))
        ui.arControlPanelUIRef = BuildTutorial<ARControlPanelUI>(
            p, "AR Controls", "The 3D parts lock onto your machine through the camera:",
            {{"\u25CE", "Point the camera at the system until the outline matches it."},
             {"\u2194", "Keep about an arm's length away and move slowly."},
             {"\u2193", "Lay the phone down to watch the clip of the step."}});
}

// Call this after BuildStepScreen, which adds these controllers to their panels and returns the
// `stepScreen` passed here; earlier, GetComponent would find none of them. The rating panel is
// absent because BuildStepScreen registers it with the UIManager itself.
void ConnectStepAndClosingPanels(PanelManager& panels, UIManager& ui, ControlFlowUI* stepScreen) {
    ui.controlFlowUI = stepScreen;
    if (GameObject* p = PanelAt(panels, PanelNameEnum::DiagnosticPanel))
        ui.DiagnosticsPanelUIRef = p->GetComponent<DiagnosticsPanelUI>();
    if (GameObject* p = PanelAt(panels, PanelNameEnum::ProcedureDiagonsticPanel))
        ui.procedureDiagontisticsPanelUIRef = p->GetComponent<ProcedureDiagontisticsPanelUI>();
    if (GameObject* p = PanelAt(panels, PanelNameEnum::ProcedureEndPanel))
        ui.procedureEndPanelUIRef = p->GetComponent<ProcedureEndPanelUI>();
}
