/*
 * Fills three panels: the sequence screen with its card strip, overview clip and foot row, the
 * screen for choosing a variant, and the row of numbered sub-step discs. Each build adds a
 * controller component to the panel object, creates the widgets under it and stores them in the
 * controller's fields, so the controller needs no search by name. Clicks run through one helper
 * that calls a controller method. Inside a build the order matters: cards are copied after the
 * strip has set their template and parent, and texts are bound once their labels exist.
 */
#include "player/scene/NavigationPanelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/GameObject.h"
#include "engine/Texture.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "player/data/PanelNameEnum.h"
#include "player/panels/CheckListUI.h"
#include "player/panels/ComponetChoosePanelUI.h"
#include "player/panels/OptionSequenceBox.h"
#include "player/panels/PanelManager.h"
#include "player/panels/ToggleRefHolder.h"
#include "player/scene/VideoSurfaceBuilder.h"
#include "player/steps/NaviagtionPanelUI.h"
#include "player/steps/NestedButManager.h"
#include "player/steps/NestedButton.h"
#include "player/steps/SequeenceNaviagtionCallBack.h"
#include "player/video/NavigationVideoPlayer.h"
#include "ui/Button.h"
#include "ui/ContentSizeFitter.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectMask2D.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"

namespace {

// Strip geometry: a card and the gap after it make one pitch, the scroll step. Six cards (the
// most a flow shows without scroll arrows) fit the landscape strip side by side.
constexpr float kCardWidth = 240;
// Fixed card height; the strip height and the card's inner offsets are worked out against it.
constexpr float kCardHeight = 220;
constexpr float kCardPitch = kCardWidth + UiKit::kGap;
// One gap above and one below the card. The row's top padding uses up the first, and the second is
// what remains.
constexpr float kStripHeight = kCardHeight + 2 * UiKit::kGap;
constexpr float kArrowSide = 96;
constexpr int kOrderSize = 24;
constexpr float kArrowGap = 24;
// Vertical room kept for the foot row when the clip frame is laid out; the row itself is 30 lower
// than this.
constexpr float kFootHeight = 150;
// Cards and nested-step markers the scene starts with; more are added when a flow needs them.
constexpr int kSceneCards = 6;
constexpr int kSceneNestedButtons = 4;
constexpr float kNestedSide = 72;
constexpr float kClipControlsWidth = 900;
// Option boxes the scene starts with; more are added when a sequence offers more variants.
constexpr int kSceneOptionBoxes = 3;
constexpr float kOptionWidth = 400;
constexpr float kOptionHeight = 420;

// The step families' colours (latch, screw, cable, pull) and the colour of finished sub-steps.
constexpr Color kFamilyColors[] = {Color::FromHex(0x3F51B5), Color::FromHex(0x00897B),
                                   Color::FromHex(0xF4511E), Color::FromHex(0x8E24AA)};
constexpr Color kFinishedSubStep = Color::FromHex(0x9E9E9E);

// Connects a click to a call on the target. The listener keeps a Ref and resolves it at each
// click, so a click whose target resolves to null does nothing. A null button is skipped, which
// lets callers pass a control that may not exist.
template <class T, class Fn>
void OnClick(Button* button, Ref<T> target, Fn fn) {
    if (!button) return;
    button->onClick.AddListener([target, fn] {
        if (T* t = target.get()) fn(*t);
    });
}

// A round icon control with a glyph, `side` across, in `color` on a white disc.
Button* RoundButton(GameObject* parent, std::string_view name, std::string_view glyph, float side, Color disc,
                    Color color) {
    GameObject* obj = UiKit::Child(parent, name);
    UiKit::RectOf(obj)->sizeDelta = {side, side};
    auto* bg = obj->AddComponent<Image>();
    bg->color = disc;
    // Half the side as corner radius turns the square into a disc: side 96 gives radius 48.
    bg->cornerRadius = side / 2;
    obj->AddComponent<Shadow>();
    auto* button = obj->AddComponent<Button>();
    button->targetGraphic = bg;
    GameObject* icon = UiKit::Child(obj, "Label");
    UiKit::RectOf(icon)->Stretch();
    // The glyph size is fixed and does not follow the side, so the 96 arrows and the 120 menu
    // control carry glyphs of equal size.
    UiKit::Label(icon, glyph, 56, color, FontStyle::Bold, TextAnchor::MiddleCenter);
    return button;
}

// Pixels of a square icon from a coverage function (0..1 per pixel centre), in white.
std::shared_ptr<Sprite> IconSprite(const std::function<float(float, float)>& coverage) {
    // Coverage functions draw in this 96 by 96 grid, so the coordinates in TrayArrowSprite depend
    // on it.
    constexpr int N = 96;
    auto tex = std::make_shared<Texture2D>(N, N);
    auto& px = tex->mutablePixels();
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Sampling happens at the pixel's centre, and the clamp lets coverage functions return
            // values outside 0 to 1.
            const float a =
                std::clamp(coverage(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), 0.0f, 1.0f);
            // Four bytes per pixel, row after row: pixel x 2, y 1 starts at byte (96 + 2) * 4 =
            // 392.
            auto* o = &px[static_cast<std::size_t>((y * N + x) * 4)];
            // The colour is white everywhere and the shape lives in alpha alone, so the image that
            // shows the icon decides its tint.
            o[0] = o[1] = o[2] = 255;
            o[3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    tex->Apply();
    return Sprite::Create(tex, {0, 0, static_cast<float>(N), static_cast<float>(N)}, {0.5f, 0.5f});
}

// Distance from point p to the segment s to e. The projection t is clamped to the segment, so
// beyond an end the distance is to that end point, which rounds the stroke's ends. For p (48, 70)
// and the segment (48, 12) to (48, 62), t is 58 * 50 / 2500 = 1.16, clamped to 1, and the distance
// is 8. The two ends must differ, or the division is by zero.
float SegmentDistance(float px, float py, float sx, float sy, float ex, float ey) {
    const float dx = ex - sx, dy = ey - sy, qx = px - sx, qy = py - sy;
    const float t = std::clamp((qx * dx + qy * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(qx - t * dx, qy - t * dy);
}

// A tray with an arrow into it (install) or out of it (remove); rows run top-down.
std::shared_ptr<Sprite> TrayArrowSprite(bool into) {
    return IconSprite([into](float x, float y) {
        constexpr float half = 5;
        // Turns distance into coverage with an edge one pixel wide: 1 up to distance 4.5, 0.5 at
        // distance 5, 0 from 5.5 on. Strokes come out about 10 pixels thick.
        auto stroke = [](float d) { return half - d + 0.5f; };
        // The smallest distance joins the strokes into one shape without darker overlaps. The
        // segments are the tray's left wall, floor and right wall, then the arrow's shaft.
        float d = std::min({SegmentDistance(x, y, 14, 60, 14, 84), SegmentDistance(x, y, 14, 84, 82, 84),
                            SegmentDistance(x, y, 82, 84, 82, 60), SegmentDistance(x, y, 48, 12, 48, 62)});
        // Both icons share the shaft from y 12 to 62, and just the head moves. Into the tray, the
        // tip is at the lower end with wings 18 above it (62 and 44); out of it, the tip is at the
        // top with wings 18 below (12 and 30).
        const float tipY = into ? 62 : 12, wingY = into ? 44 : 30;
        d = std::min(
            {d, SegmentDistance(x, y, 48, tipY, 32, wingY), SegmentDistance(x, y, 48, tipY, 64, wingY)});
        return stroke(d);
    });
}

// Adds a language holder to the panel and binds the given texts in list order before the block's
// built-in texts are applied. The labels must already exist, so callers do this after building
// their widgets.
LanguageTextHolder* Holder(GameObject* panel, LanguageEnum block, std::initializer_list<Text*> texts) {
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    for (Text* t : texts) holder->Bind(t);
    holder->UseBuiltInTexts(block);
    return holder;
}

// The card template: the rounded background (the card object's own image), the order chip and
// the sequence's name.
GameObject* BuildCardTemplate(GameObject* parent, NaviagtionPanelUI* panel) {
    GameObject* card = UiKit::Child(parent, "SequenceCardTemplate");
    RectTransform* rt = UiKit::RectOf(card);
    // The template's width is the strip's scroll step: a card and the gap after it.
    rt->sizeDelta = {kCardPitch, kCardHeight};
    // The row controls its children's widths, so a card is drawn at this preferred width and not
    // at the wider pitch stored in the rectangle above.
    auto* le = card->AddComponent<LayoutElement>();
    le->preferredWidth = kCardWidth;
    le->preferredHeight = kCardHeight;
    auto* bg = card->AddComponent<Image>();
    bg->color = UiKit::kSurface;
    bg->cornerRadius = UiKit::kCornerRadius;
    card->AddComponent<Shadow>();
    auto* button = card->AddComponent<Button>();
    button->targetGraphic = bg;
    auto* cb = card->AddComponent<SequeenceNaviagtionCallBack>();
    // The loop that makes the scene's cards sets no panel reference on them, so the copies depend
    // on the template having it before they are made.
    cb->naviagtionPanelRef = panel;

    GameObject* chip = UiKit::Child(card, "OrderChip");
    // Spans the card's top with 10 free at each side, from 16 to 72 below the edge: 220 by 56 on a
    // 240 wide card.
    UiKit::RectOf(chip)->SetAnchorsAndOffsets({0, 1}, {1, 1}, {10, -72}, {-10, -16});
    auto* chipImg = chip->AddComponent<Image>();
    chipImg->color = UiKit::kAccent;
    chipImg->cornerRadius = 32;
    chipImg->raycastTarget = false;
    GameObject* order = UiKit::Child(chip, "SequenceOrderTxt");
    UiKit::RectOf(order)->Stretch();
    // A size under the caption's, so "SEQUENCE 10/12" stays inside the chip.
    cb->sequenceOrderTxt =
        UiKit::Label(order, "", kOrderSize, UiKit::kText, FontStyle::Bold, TextAnchor::MiddleCenter);
    cb->sequenceOrderTxt->horizontalOverflow = Text::HorizontalWrapMode::Overflow;

    GameObject* name = UiKit::Child(card, "SequenceNameTxt");
    // The top offset of 88 is the chip's lower edge at 72 plus a gap of 16, which leaves the name
    // 116 of the card's 220 height.
    UiKit::RectOf(name)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {16, 16}, {-16, -88});
    cb->sequenceNameTxt =
        UiKit::Label(name, "", UiKit::kBodySize, UiKit::kPrimary, FontStyle::Bold, TextAnchor::MiddleCenter);
    // "FUENTE DE ALIMENTACIÓN" on a narrow card: smaller, or cut with "…", never broken inside a word.
    cb->sequenceNameTxt->fitToBox = true;
    // The template is a pattern for copies and must not appear as a card itself.
    card->SetActive(false);
    return card;
}

// The strip: a clipped viewport between the two scroll arrows holding the row of cards. The row
// stretches across the viewport and is as wide as its cards, so pivot x 0.5 centres it and
// pivot x 0 starts it at the viewport's left edge.
void BuildStrip(GameObject* panel, NaviagtionPanelUI* ui) {
    Ref<NaviagtionPanelUI> self(ui);
    GameObject* strip = UiKit::Child(panel, "Strip");
    // Hung from the panel's top edge: it starts one gap under the header and ends one strip height
    // lower, so it keeps its height on any screen.
    UiKit::RectOf(strip)->SetAnchorsAndOffsets({0, 1}, {1, 1},
                                               {0, -UiKit::kHeaderHeight - UiKit::kGap - kStripHeight},
                                               {0, -UiKit::kHeaderHeight - UiKit::kGap});

    Button* prev =
        RoundButton(strip, "NavPrevArrowBut", "\u2039", kArrowSide, UiKit::kSurface, UiKit::kPrimary);
    RectTransform* prt = UiKit::RectOf(prev->gameObject());
    prt->anchorMin = prt->anchorMax = {0, 0.5f};
    // With the pivot on the same side as the anchor, the offset is the distance from the strip's
    // edge to the arrow's own edge.
    prt->pivot = {0, 0.5f};
    prt->anchoredPosition = {kArrowGap, 0};
    // The flag is the direction: false for the previous arrow, true for the next one.
    OnClick(prev, self, [](NaviagtionPanelUI& p) { p.Navigation_MovementController(false); });
    Button* next =
        RoundButton(strip, "NavNextArrowBut", "\u203A", kArrowSide, UiKit::kSurface, UiKit::kPrimary);
    RectTransform* nrt = UiKit::RectOf(next->gameObject());
    nrt->anchorMin = nrt->anchorMax = {1, 0.5f};
    nrt->pivot = {1, 0.5f};
    nrt->anchoredPosition = {-kArrowGap, 0};
    OnClick(next, self, [](NaviagtionPanelUI& p) { p.Navigation_MovementController(true); });
    ui->navPrevArrowButObj = prev->gameObject();
    ui->navNextArrowButObj = next->gameObject();

    // Room for an arrow with a gap on both sides, 96 + 2 * 24 = 144, so cards are clipped before
    // they reach the arrows.
    const float inset = kArrowSide + 2 * kArrowGap;
    GameObject* viewport = UiKit::Child(strip, "Viewport");
    UiKit::RectOf(viewport)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {inset, 0}, {-inset, 0});
    viewport->AddComponent<RectMask2D>();

    GameObject* content = UiKit::Child(viewport, "NavigationContent");
    RectTransform* crt = UiKit::RectOf(content);
    crt->anchorMin = {0, 1};
    crt->anchorMax = {1, 1};
    crt->pivot = {0.5f, 1};
    crt->sizeDelta = {0, kStripHeight};
    crt->anchoredPosition = {0, 0};
    auto* row = content->AddComponent<HorizontalLayoutGroup>();
    row->spacing = UiKit::kGap;
    row->padding.top = static_cast<int>(UiKit::kGap);
    row->childControlWidth = true;
    row->childControlHeight = true;
    // Without forced expansion a short row keeps its cards at their preferred width instead of
    // spreading them over the viewport.
    row->childForceExpandWidth = false;
    row->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    ui->navigationContent = content;

    // Takes the same area as the viewport, and starts hidden because the panel decides when the
    // list is empty.
    GameObject* none = UiKit::Child(strip, "NoStepsTxt");
    UiKit::RectOf(none)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {inset, 0}, {-inset, 0});
    UiKit::Label(none, "This procedure has no steps.", UiKit::kTitleSize, UiKit::kText, FontStyle::Bold,
                 TextAnchor::MiddleCenter);
    none->SetActive(false);
    ui->noStepsObj = none;

    // The template lies outside the strip, hidden; the scene's cards are copies of it.
    GameObject* templ = BuildCardTemplate(panel, ui);
    ui->navigationPrefab = templ;
}

// A foot control: a button with a caption over a second line (a sequence's name) in `nameObj`.
struct FootControl {
    Button* button = nullptr;
    Text* caption = nullptr;
    GameObject* nameObj = nullptr;
    Text* name = nullptr;
};
FootControl BuildFootControl(GameObject* row, std::string_view name, std::string_view nameObjName,
                             bool primary) {
    FootControl f;
    // The flag picks the filled or the outlined style here, and below also the name text's object
    // name and colour, so the two foot controls differ in nothing else.
    f.button = primary ? UiKit::PrimaryButton(row, name, "") : UiKit::OutlinedButton(row, name, "");
    GameObject* obj = f.button->gameObject();
    f.caption = UiKit::ButtonLabel(f.button);
    // The caption gets the upper half of the button and the sequence name the lower half, each 24
    // in from the sides.
    UiKit::RectOf(f.caption->gameObject())->SetAnchorsAndOffsets({0, 0.5f}, {1, 1}, {24, 0}, {-24, -8});
    f.caption->fontSize = UiKit::kCaptionSize;
    // The name sits in an object of its own, so the panel can hide the second line while the
    // button and its caption stay.
    f.nameObj = UiKit::Child(obj, nameObjName);
    UiKit::RectOf(f.nameObj)->SetAnchorsAndOffsets({0, 0}, {1, 0.5f}, {24, 8}, {-24, 0});
    GameObject* nameTxt = UiKit::Child(f.nameObj, primary ? "NextSequenceTxt" : "CurrentSequenceTxt");
    UiKit::RectOf(nameTxt)->Stretch();
    f.name = UiKit::Label(nameTxt, "", UiKit::kButtonLabelSize, primary ? Color::white() : UiKit::kPrimary,
                          FontStyle::Bold, TextAnchor::MiddleCenter);
    return f;
}

// The procedure menu control at the right of a header bar.
Button* MenuButton(GameObject* bar) {
    Button* menu = RoundButton(bar, "ProcedureMenuBut", "\u2630", 120, Color::clear(), Color::white());
    RectTransform* rt = UiKit::RectOf(menu->gameObject());
    rt->anchorMin = rt->anchorMax = {1, 0.5f};
    rt->pivot = {1, 0.5f};
    rt->anchoredPosition = {-20, 0};
    // The disc is fully transparent here, so the shadow that RoundButton adds has no visible shape
    // to belong to.
    if (auto* shadow = menu->gameObject()->GetComponent<Shadow>()) shadow->SetEnabled(false);
    return menu;
}

// Builds the sequence screen and returns its controller. The strip comes before the loop at the
// end, which reads the template and the card row from the controller, and the foot row comes
// before the language holder, which binds its captions.
NaviagtionPanelUI* BuildNavigation(GameObject* panel) {
    auto* ui = panel->AddComponent<NaviagtionPanelUI>();
    Ref<NaviagtionPanelUI> self(ui);
    ui->highLightColor = UiKit::kPrimary;
    ui->normalColor = UiKit::kSurface;
    // Both flow icons are drawn once here and kept by the panel, which can then swap them on a
    // single image.
    ui->installPartSpr = TrayArrowSprite(true);
    ui->removePartSpr = TrayArrowSprite(false);

    UiKit::HeaderBar header = UiKit::Header(panel, "");
    Button* menu = MenuButton(header.bar);
    OnClick(menu, self, [](NaviagtionPanelUI& p) { p.ProcedureMenuBut(); });
    // RoundButton names its glyph object "Label". The lookup is used without a check, so the two
    // names must stay the same.
    ui->procedureMenuTxt = menu->gameObject()->Find("Label")->GetComponent<Text>();

    BuildStrip(panel, ui);

    // The overview clip's frame, between the strip and the foot row; the clip's player shows its
    // frames in "ProcedureVideo".
    GameObject* clip = UiKit::Child(panel, "ClipFrame");
    // The strip's lower edge lies at header + gap + strip height below the top, and the second gap
    // separates the clip from it.
    const float clipTop = UiKit::kHeaderHeight + 2 * UiKit::kGap + kStripHeight;
    // Anchors at 0.2 and 0.8 give the clip the middle 60 percent of the width. Its lower edge is
    // 30 above the foot row, which ends at gap + 120 while the clip starts at gap + 150.
    UiKit::RectOf(clip)->SetAnchorsAndOffsets({0.2f, 0}, {0.8f, 1}, {0, kFootHeight + UiKit::kGap},
                                              {0, -clipTop});
    auto* frame = clip->AddComponent<Image>();
    frame->color = UiKit::kText;
    frame->cornerRadius = UiKit::kCornerRadius;
    NavigationVideoPlayer* video =
        VideoSurfaceBuilder::BuildNavigationVideo(clip, "ProcedureVideo", kClipControlsWidth);
    // The inset of 8 leaves the dark frame visible around the picture.
    UiKit::RectOf(video->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {8, 8}, {-8, -8});
    ui->procedureCustomPlayer = video;
    // Created after the video under the same parent, so the note is drawn over the picture's
    // top-left corner.
    GameObject* caution = UiKit::Child(clip, "CautionNote");
    RectTransform* cautionRt = UiKit::RectOf(caution);
    cautionRt->anchorMin = cautionRt->anchorMax = cautionRt->pivot = {0, 1};
    cautionRt->sizeDelta = {220, 56};
    cautionRt->anchoredPosition = {UiKit::kGap, -UiKit::kGap};
    auto* cautionBg = caution->AddComponent<Image>();
    cautionBg->color = UiKit::kCautionBackground;
    cautionBg->cornerRadius = 28;
    // The note and its background take no touches, so a tap there can reach the video below.
    cautionBg->raycastTarget = false;
    GameObject* cautionTxtObj = UiKit::Child(caution, "CautionTxt");
    UiKit::RectOf(cautionTxtObj)->Stretch();
    Text* cautionTxt = UiKit::Label(cautionTxtObj, "", UiKit::kCaptionSize, UiKit::kCaution, FontStyle::Bold,
                                    TextAnchor::MiddleCenter);

    // The foot row: back control, flow switch, open control.
    GameObject* foot = UiKit::Child(panel, "Foot");
    UiKit::RectOf(foot)->SetAnchorsAndOffsets({0, 0}, {1, 0}, {UiKit::kMargin, UiKit::kGap},
                                              {-UiKit::kMargin, UiKit::kGap + kFootHeight - 30});
    auto* footRow = foot->AddComponent<HorizontalLayoutGroup>();
    footRow->spacing = UiKit::kGap;
    footRow->childControlWidth = footRow->childControlHeight = true;
    // Forced expansion shares the row's width among the controls whatever the length of their
    // captions.
    footRow->childForceExpandWidth = footRow->childForceExpandHeight = true;

    FootControl back = BuildFootControl(foot, "LeftArrowBut", "SequencePrevBut", false);
    // The back and open buttons differ in what the panel receives: here it gets just the name
    // object, while for the open control it also gets the whole button.
    OnClick(back.button, self, [](NaviagtionPanelUI& p) { p.LeftArrowBut(); });
    ui->sequencePrevButObj = back.nameObj;
    ui->currentSequenceTxt = back.name;

    Button* flow = UiKit::OutlinedButton(foot, "ProcedureTypeChangeBut", "");
    OnClick(flow, self, [](NaviagtionPanelUI& p) { p.ProcedureTypeChangeBut(); });
    Text* flowCaption = UiKit::ButtonLabel(flow);
    // The left 120 are kept for the icon, which ends at 36 + 72 = 108 and so leaves 12 before the
    // caption.
    UiKit::RectOf(flowCaption->gameObject())->SetAnchorsAndOffsets({0, 0}, {1, 1}, {120, 0}, {-24, 0});
    GameObject* flowIcon = UiKit::Child(flow->gameObject(), "ProcedureTypeImg");
    RectTransform* irt = UiKit::RectOf(flowIcon);
    irt->anchorMin = irt->anchorMax = irt->pivot = {0, 0.5f};
    irt->sizeDelta = {72, 72};
    irt->anchoredPosition = {36, 0};
    auto* iconImg = flowIcon->AddComponent<Image>();
    // The icon's pixels are white, so this colour is what makes it visible on the light button.
    // The sprite itself is left for the panel to set.
    iconImg->color = UiKit::kPrimary;
    iconImg->raycastTarget = false;
    ui->procedureTypeImg = iconImg;
    ui->procedureTypeChangeTxt = flowCaption;
    ui->procedureTypeChangeButObj = flow->gameObject();

    FootControl open = BuildFootControl(foot, "RightArrowBut", "SequenceNextBut", true);
    OnClick(open.button, self, [](NaviagtionPanelUI& p) { p.RightArrowBut(); });
    ui->sequenceNextButObj = open.nameObj;
    ui->sequenceOpenButObj = open.button->gameObject();
    ui->nextSequenceTxt = open.name;

    // The flow switch's caption and the two sequence names are left out of the binding: the panel
    // holds them as separate fields, since they depend on the current flow and sequence.
    ui->langHolderRef =
        Holder(panel, LanguageEnum::NavigationPanel, {header.title, back.caption, open.caption, cautionTxt});

    for (int i = 0; i < kSceneCards; ++i) {
        GameObject* copy = Instantiate(*ui->navigationPrefab.get(), ui->navigationContent.get());
        copy->name = "SequenceCard_" + std::to_string(i);
        auto* card = copy->GetComponent<SequeenceNaviagtionCallBack>();
        Ref<SequeenceNaviagtionCallBack> cardRef(card);
        // Connected on each copy rather than on the template, so that a click reaches the callback
        // of the card that was tapped.
        OnClick(copy->GetComponent<Button>(), cardRef,
                [](SequeenceNaviagtionCallBack& c) { c.SequenceNaviagation(); });
        ui->naviagationObjList.emplace_back(copy);
    }
    return ui;
}

// The nested-step row: numbered discs in a row, hidden until a step with sub-steps is shown.
NestedButManager* BuildNestedRow(GameObject* panel) {
    GameObject* row = UiKit::Child(panel, "NestedButPanel");
    RectTransform* rt = UiKit::RectOf(row);
    // Anchored to the panel's bottom centre with the pivot on the row's top edge, so the row hangs
    // half a gap below the panel and grows evenly to both sides.
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->pivot = {0.5f, 1};
    rt->anchoredPosition = {0, -UiKit::kGap / 2};
    rt->sizeDelta = {0, kNestedSide};
    auto* layout = row->AddComponent<HorizontalLayoutGroup>();
    layout->spacing = 16;
    layout->childControlWidth = layout->childControlHeight = true;
    layout->childForceExpandWidth = layout->childForceExpandHeight = false;
    layout->childAlignment = TextAnchor::MiddleCenter;
    row->AddComponent<ContentSizeFitter>()->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;

    // The manager sits on the panel and not on the row, so hiding the row does not deactivate the
    // object that has to bring it back.
    auto* manager = panel->AddComponent<NestedButManager>();
    manager->nestedParent = row;
    // The order is kept, so a colour's index in the manager's list is its index in kFamilyColors;
    // reordering that table recolours the step families.
    manager->colorList.assign(std::begin(kFamilyColors), std::end(kFamilyColors));
    manager->selecetedColor = kFinishedSubStep;
    for (int i = 0; i < kSceneNestedButtons; ++i) {
        GameObject* but = UiKit::Child(row, "NestedBut_" + std::to_string(i));
        auto* le = but->AddComponent<LayoutElement>();
        le->preferredWidth = le->preferredHeight = kNestedSide;
        auto* img = but->AddComponent<Image>();
        img->color = Color::white();
        img->cornerRadius = kNestedSide / 2;
        // The discs are markers without a button, so they let touches through.
        img->raycastTarget = false;
        but->AddComponent<Shadow>();
        GameObject* txtObj = UiKit::Child(but, "ButTxt");
        UiKit::RectOf(txtObj)->Stretch();
        auto* marker = but->AddComponent<NestedButton>();
        marker->butImg = img;
        // Numbers start at 1 while object names start at 0: NestedBut_0 reads "1".
        marker->butTxt = UiKit::Label(txtObj, std::to_string(i + 1), UiKit::kCaptionSize, Color::white(),
                                      FontStyle::Bold, TextAnchor::MiddleCenter);
        manager->buttonList.emplace_back(but);
    }
    row->SetActive(false);
    return manager;
}

// One option box: a white tile that is its own check box, with the variant's picture, its name and
// the round check mark in the top-right corner.
GameObject* BuildOptionBox(GameObject* row, int index, ToggleGroup* group) {
    GameObject* box = UiKit::Child(row, "OptionBox_" + std::to_string(index));
    auto* le = box->AddComponent<LayoutElement>();
    le->preferredWidth = kOptionWidth;
    le->preferredHeight = kOptionHeight;
    auto* tile = box->AddComponent<Image>();
    tile->color = UiKit::kSurface;
    tile->cornerRadius = UiKit::kCornerRadius;
    box->AddComponent<Shadow>();
    auto* toggle = box->AddComponent<Toggle>();
    // The whole tile is the toggle's target, so a tap anywhere on the box selects it, not just one
    // on the check mark.
    toggle->targetGraphic = tile;

    GameObject* picture = UiKit::Child(box, "SequneceImg");
    // The lower 110 are kept for the name, which ends at 100, so 10 remain between them. On a 400
    // by 420 box the picture area is 352 by 286, and the image keeps its proportions inside it.
    UiKit::RectOf(picture)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {24, 110}, {-24, -24});
    auto* img = picture->AddComponent<Image>();
    img->preserveAspect = true;
    img->raycastTarget = false;
    GameObject* nameObj = UiKit::Child(box, "SequnceName");
    UiKit::RectOf(nameObj)->SetAnchorsAndOffsets({0, 0}, {1, 0}, {24, 16}, {-24, 100});
    Text* name =
        UiKit::Label(nameObj, "", UiKit::kBodySize, UiKit::kText, FontStyle::Bold, TextAnchor::MiddleCenter);

    // Added after the picture, so the check disc is drawn over it where they overlap at the
    // corner.
    GameObject* check = UiKit::Child(box, "Background");
    RectTransform* crt = UiKit::RectOf(check);
    crt->anchorMin = crt->anchorMax = crt->pivot = {1, 1};
    crt->sizeDelta = {64, 64};
    crt->anchoredPosition = {-16, -16};
    auto* disc = check->AddComponent<Image>();
    disc->color = UiKit::kSurface;
    disc->cornerRadius = 32;
    disc->outlineWidth = 4;
    disc->outlineColor = UiKit::kPrimary;
    disc->raycastTarget = false;
    GameObject* mark = UiKit::Child(check, "Checkmark");
    UiKit::RectOf(mark)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {6, 6}, {-6, -6});
    auto* markImg = mark->AddComponent<Image>();
    markImg->sprite = UiKit::CheckMarkSprite();
    markImg->raycastTarget = false;
    // The toggle shows and hides this mark with its state, while the ring around it stays visible
    // as the empty check box.
    toggle->graphic = markImg;
    // Switched off before joining the group and without a notification, so building the box
    // neither selects a variant nor runs a selection handler.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetGroup(group);

    auto* option = box->AddComponent<OptionSequenceBox>();
    option->sequneceImg = img;
    option->sequnceName = name;
    return box;
}

// Builds the variant screen and returns its controller. The boxes, the check list and the toggle
// group all live on one row, and the controller reaches them by box index.
ComponetChoosePanelUI* BuildOptionPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ComponetChoosePanelUI>();
    Ref<ComponetChoosePanelUI> self(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "", "LeftBut");
    // The header's back control is optional, and OnClick skips the connection if there is none.
    OnClick(header.back, self, [](ComponetChoosePanelUI& p) { p.LeftBut(); });
    Button* menu = MenuButton(header.bar);
    OnClick(menu, self, [](ComponetChoosePanelUI& p) { p.ProcedureMenuBut(); });

    GameObject* body = UiKit::Body(panel);
    Text* sequence = UiKit::TitleText(body, "SequenceNameTxt", "");
    sequence->color = UiKit::kPrimary;
    sequence->alignment = TextAnchor::MiddleCenter;
    ui->sequenceNameTxt = sequence;
    Text* description = UiKit::BodyText(body, "DescriptionTxt", "");
    description->alignment = TextAnchor::MiddleCenter;
    description->color = UiKit::kTextSecondary;

    GameObject* row = UiKit::Child(body, "Options");
    auto* rowLe = row->AddComponent<LayoutElement>();
    rowLe->preferredHeight = kOptionHeight + 2 * UiKit::kGap;
    // The row takes the spare height of the body, which pushes the proceed button down and leaves
    // the boxes centred between.
    rowLe->flexibleHeight = 1;
    auto* layout = row->AddComponent<HorizontalLayoutGroup>();
    layout->spacing = UiKit::kGap;
    layout->childAlignment = TextAnchor::MiddleCenter;
    layout->childControlWidth = layout->childControlHeight = true;
    layout->childForceExpandWidth = layout->childForceExpandHeight = false;
    // One group for the whole row makes the boxes exclusive: switching one on switches the others
    // off.
    auto* group = row->AddComponent<ToggleGroup>();
    auto* list = row->AddComponent<CheckListUI>();
    ui->checkListUIRef = list;
    // Box i has the same index in the object list and in the check list, and code that adds boxes
    // later must keep both in step.
    for (int i = 0; i < kSceneOptionBoxes; ++i) {
        GameObject* box = BuildOptionBox(row, i, group);
        ui->optionsequnceObjList.emplace_back(box);
        // The check list shares the box's own name text, so a name written through either one
        // appears on the tile.
        list->checkList.push_back(ToggleRefHolder{box, box->GetComponent<Toggle>(),
                                                  box->GetComponent<OptionSequenceBox>()->sequnceName});
        // Bound after both lists have received entry i, since the binding is given nothing but the
        // index.
        ui->BindCheckBox(i);
    }
    // Must equal the number of entries pushed above, because it is set by hand and does not follow
    // the list.
    list->checkListCount = kSceneOptionBoxes;

    Button* proceed = UiKit::PrimaryButton(body, "RightBut", "");
    OnClick(proceed, self, [](ComponetChoosePanelUI& p) { p.RightBut(); });
    ui->langHolderRef =
        Holder(panel, LanguageEnum::OptionPanel, {header.title, description, UiKit::ButtonLabel(proceed)});
    return ui;
}

// Looks a panel up by its enum number, and returns null if the list is too short: with 3 entries,
// id number 5 gives null instead of reading past the end.
GameObject* PanelAt(PanelManager& panels, PanelNameEnum id) {
    const auto at = static_cast<std::size_t>(id);
    return at < panels.panelList.size() ? panels.panelList[at].get() : nullptr;
}

}  // namespace

// Builds each of the three panels independently, so a missing one leaves its pointer null and does
// not stop the others. The caller must have filled the panel list first and stores the returned
// controllers itself. Calling this twice would add a second set of components and widgets to the
// same panels.
NavigationPanels BuildNavigationPanels(PanelManager& panels) {
    NavigationPanels built;
    if (GameObject* panel = PanelAt(panels, PanelNameEnum::NavigationPanel))
        built.navigation = BuildNavigation(panel);
    if (GameObject* panel = PanelAt(panels, PanelNameEnum::ComponetSelectionPanel))
        built.options = BuildOptionPanel(panel);
    if (GameObject* panel = PanelAt(panels, PanelNameEnum::SequenceContentPanel))
        built.nested = BuildNestedRow(panel);
    return built;
}
