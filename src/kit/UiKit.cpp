/*
 * Assembles canvas widgets out of game objects and UI components, styled from the constants of
 * UiKit. Child creates an object and gets it a RectTransform through RectOf; the builders then
 * place that rectangle, add graphics and layout groups, and hand back pointers for the caller to
 * wire. Text, buttons and header icons go through the helpers in the unnamed namespace. The child
 * name "Label" ties these builders to ButtonLabel, which looks it up. The one thing kept between
 * calls is the check mark sprite, drawn on first use and then shared.
 */
#include "kit/UiKit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "ui/Button.h"
#include "ui/ContentSizeFitter.h"
#include "ui/GridLayoutGroup.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/RichText.h"
#include "ui/ScrollRect.h"
#include "ui/Shadow.h"
#include "ui/ShortcutKey.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// Minimum and preferred height are equal, so a layout group that controls heights has no range in
// which to squeeze the object. The element is returned so that a caller can add to it, as Popup
// does with flexibleHeight.
LayoutElement* FixedHeight(GameObject* obj, float height) {
    auto* le = obj->AddComponent<LayoutElement>();
    le->minHeight = height;
    le->preferredHeight = height;
    return le;
}

Text* AddText(GameObject* obj, std::string_view text, int size, Color color, FontStyle style,
              TextAnchor align) {
    auto* t = obj->AddComponent<Text>();
    t->text = std::string(text);
    t->fontSize = size;
    t->color = color;
    t->fontStyle = style;
    t->alignment = align;
    // A text usually lies over the graphic that takes the clicks; as a raycast target it would
    // catch them in that graphic's place.
    t->raycastTarget = false;
    return t;
}

// Hover, pressed and disabled states keep the control's own colours: hover darkens it a touch,
// pressed a little more, disabled fades it to half opacity.
void LookOfControl(Selectable* s) {
    // These are tints applied to the target graphic, so white leaves the graphic's own colour as
    // it is.
    s->colors.normalColor = Color::white();
    s->colors.highlightedColor = Color{0.92f, 0.94f, 0.95f, 1};
    s->colors.pressedColor = Color{0.78f, 0.78f, 0.78f, 1};
    s->colors.disabledColor = Color{1, 1, 1, UiKit::kDisabledAlpha};
}

// Builds both button kinds; `primary` decides the fill, the shadow or outline, the tints and the
// label colour. An empty `onClick` is not added as a listener, so the caller can attach its own
// later.
Button* MakeButton(GameObject* parent, std::string_view name, std::string_view label, bool primary,
                   std::function<void()> onClick) {
    GameObject* obj = UiKit::Child(parent, name);
    FixedHeight(obj, UiKit::kButtonHeight);
    auto* bg = obj->AddComponent<Image>();
    bg->cornerRadius = UiKit::kCornerRadius;
    if (primary) {
        bg->color = UiKit::kPrimary;
        obj->AddComponent<Shadow>();
    } else {
        bg->color = UiKit::kSurface;
        bg->outlineWidth = 4;
        bg->outlineColor = UiKit::kPrimary;
    }
    auto* button = obj->AddComponent<Button>();
    // The state tints go to the background; the label keeps its colour while the button is hovered
    // or pressed.
    button->targetGraphic = bg;
    LookOfControl(button);
    if (primary) {
        // Towards primary dark: hovering part of the way, pressing all of it.
        button->colors.highlightedColor = Color{0.84f, 0.87f, 0.88f, 1};
        // The tint times kPrimary gives kPrimaryDark: 0x0B6E79 is 11, 110, 121, and multiplied by
        // 0.64, 0.74, 0.74 it comes to about 7, 81, 90, against 7, 81, 89 for 0x075159. A change
        // to either palette colour needs new factors here.
        button->colors.pressedColor = Color{0.64f, 0.74f, 0.74f, 1};
    }

    // ButtonLabel finds the text by this name, so a rename has to be made there as well.
    GameObject* labelObj = UiKit::Child(obj, "Label");
    // The label fills the button except for 24 units at the left and right, which keeps long words
    // off the rounded ends.
    UiKit::RectOf(labelObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {24, 0}, {-24, 0});
    AddText(labelObj, label, UiKit::kButtonLabelSize, primary ? Color::white() : UiKit::kPrimary,
            FontStyle::Bold, TextAnchor::MiddleCenter);
    if (onClick) button->onClick.AddListener(std::move(onClick));
    return button;
}

// An icon control of the header bar: a square touch area with a white glyph.
Button* HeaderIcon(GameObject* bar, std::string_view name, std::string_view glyph, bool atLeft) {
    GameObject* obj = UiKit::Child(bar, name);
    RectTransform* rt = UiKit::RectOf(obj);
    const float side = 140;
    // Anchor and pivot sit on the same edge, so anchoredPosition is simply the gap to that edge.
    // The left icon covers 20 to 160 from the left, and the right icon mirrors it; the title in
    // Header starts at 170, which leaves 10 units between them.
    rt->anchorMin = rt->anchorMax = {atLeft ? 0.0f : 1.0f, 0.5f};
    rt->pivot = {atLeft ? 0.0f : 1.0f, 0.5f};
    rt->sizeDelta = {side, side};
    rt->anchoredPosition = {atLeft ? 20.0f : -20.0f, 0};
    // A white disc that shows only in the hover and pressed states, lighting the icon's place on
    // the primary bar.
    auto* hit = obj->AddComponent<Image>();
    hit->color = Color::white();
    // Half the side turns the square image into a circle.
    hit->cornerRadius = side / 2;
    auto* button = obj->AddComponent<Button>();
    button->targetGraphic = hit;
    // The alpha of the tint decides how much of the disc is seen: none at rest, 16% on hover, 30%
    // when pressed. The image itself stays white and enabled, and the glyph is a separate text
    // that these tints do not touch.
    button->colors.normalColor = Color{1, 1, 1, 0};
    button->colors.highlightedColor = Color{1, 1, 1, 0.16f};
    button->colors.pressedColor = Color{1, 1, 1, 0.3f};
    button->colors.disabledColor = Color{1, 1, 1, 0};
    GameObject* icon = UiKit::Child(obj, "Label");
    UiKit::RectOf(icon)->Stretch();
    AddText(icon, glyph, 64, Color::white(), FontStyle::Bold, TextAnchor::MiddleCenter);
    return button;
}

}  // namespace

void UiKit::BindKey(Button* button, UIKey key) {
    // A null button is skipped. The call adds a new ShortcutKey without looking for an earlier
    // one, so binding a second key does not replace the first.
    if (button && button->gameObject()) button->gameObject()->AddComponent<ShortcutKey>()->key = key;
}

// Returns null for a null object, but the builders below use the result unchecked and so need a
// live object. Calling it again on the same object gives the same rectangle, which is why the
// builders can call it freely after Child.
RectTransform* UiKit::RectOf(GameObject* obj) {
    if (!obj) return nullptr;
    if (auto* rt = obj->GetComponent<RectTransform>()) return rt;
    return obj->AddComponent<RectTransform>();
}

GameObject* UiKit::Panel(GameObject* parent, std::string_view name) {
    GameObject* panel = UiKit::Child(parent, name);
    RectOf(panel)->Stretch();
    // The panel's background also keeps clicks from reaching whatever lies below it.
    panel->AddComponent<Image>()->color = kBackground;
    return panel;
}

UiKit::HeaderBar UiKit::Header(GameObject* panel, std::string_view title, std::string_view backName,
                               std::string_view gearName) {
    HeaderBar h;
    h.bar = UiKit::Child(panel, "Header");
    // Both anchors lie on the panel's top edge, so the bar follows the panel's width, and the
    // negative lower offset makes it kHeaderHeight tall, hanging down from that edge.
    RectOf(h.bar)->SetAnchorsAndOffsets({0, 1}, {1, 1}, {0, -kHeaderHeight}, {0, 0});
    h.bar->AddComponent<Image>()->color = kPrimary;
    h.bar->AddComponent<Shadow>();

    GameObject* titleObj = UiKit::Child(h.bar, "Title");
    // The 170 units at either side are kept free even when an icon is left out, so the title stays
    // centred on the bar. On a 1080 wide panel it has 740 units.
    RectOf(titleObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {170, 0}, {-170, 0});
    h.title =
        AddText(titleObj, title, kHeaderSize, Color::white(), FontStyle::Bold, TextAnchor::MiddleCenter);
    // Between the icons, whatever the language: a long title shrinks, then ends in an ellipsis.
    h.title->fitToBox = true;

    // An empty name leaves the matching pointer in HeaderBar null, so callers that omit an icon
    // must not wire it.
    if (!backName.empty()) {
        h.back = HeaderIcon(h.bar, backName, "\u2190", true);  // ←
        BindKey(h.back, UIKey::Escape);
    }
    if (!gearName.empty()) h.gear = HeaderIcon(h.bar, gearName, "\u2699", false);  // ⚙
    return h;
}

GameObject* UiKit::Body(GameObject* panel, std::string_view name, bool withHeader) {
    GameObject* body = UiKit::Child(panel, name);
    // The top offset equals the height of the bar made by Header, so the two meet without
    // overlapping.
    RectOf(body)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {0, 0}, {0, withHeader ? -kHeaderHeight : 0.0f});
    auto* column = body->AddComponent<VerticalLayoutGroup>();
    // On a 1080 wide panel the margins leave 1080 - 2 * 48 = 984 units for the children.
    column->padding = RectOffset{kMargin, kMargin, kMargin, kMargin};
    column->spacing = kGap;
    column->childAlignment = TextAnchor::UpperCenter;
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    // Children keep their own heights and pack from the top. Spare height goes to children that
    // ask for it through flexibleHeight, as the object from MakeScrollList does.
    column->childForceExpandHeight = false;
    return body;
}

Text* UiKit::BodyText(GameObject* parent, std::string_view name, std::string_view text) {
    return AddText(UiKit::Child(parent, name), text, kBodySize, kText, FontStyle::Normal,
                   TextAnchor::UpperLeft);
}

Text* UiKit::TitleText(GameObject* parent, std::string_view name, std::string_view text) {
    return AddText(UiKit::Child(parent, name), text, kTitleSize, kText, FontStyle::Bold,
                   TextAnchor::UpperLeft);
}

Text* UiKit::CaptionText(GameObject* parent, std::string_view name, std::string_view text) {
    return AddText(UiKit::Child(parent, name), text, kCaptionSize, kTextSecondary, FontStyle::Normal,
                   TextAnchor::UpperLeft);
}

// Unlike the plain text builders, this sets neither style nor alignment, so the defaults of
// RichText apply.
RichText* UiKit::BodyRichText(GameObject* parent, std::string_view name, std::string_view text) {
    GameObject* obj = UiKit::Child(parent, name);
    auto* t = obj->AddComponent<RichText>();
    t->text = std::string(text);
    t->fontSize = kBodySize;
    t->color = kText;
    t->raycastTarget = false;
    return t;
}

Button* UiKit::PrimaryButton(GameObject* parent, std::string_view name, std::string_view label,
                             std::function<void()> onClick) {
    return MakeButton(parent, name, label, true, std::move(onClick));
}

Button* UiKit::OutlinedButton(GameObject* parent, std::string_view name, std::string_view label,
                              std::function<void()> onClick) {
    return MakeButton(parent, name, label, false, std::move(onClick));
}

// Tries the child named "Label" first, then falls back to a search through the descendants when
// that child is missing or carries no Text. Returns null for a null button, and the fallback may
// find nothing either, so callers should test the result.
Text* UiKit::ButtonLabel(Button* button) {
    if (!button || !button->gameObject()) return nullptr;
    if (GameObject* label = button->gameObject()->Find("Label"))
        if (auto* t = label->GetComponent<Text>()) return t;
    return button->gameObject()->GetComponentInChildren<Text>(true);
}

Toggle* UiKit::ToggleRow(GameObject* parent, std::string_view name, std::string_view label,
                         ToggleGroup* group) {
    GameObject* row = UiKit::Child(parent, name);
    FixedHeight(row, kButtonHeight);
    auto* tile = row->AddComponent<Image>();
    tile->color = kSurface;
    tile->cornerRadius = kCornerRadius;
    row->AddComponent<Shadow>();
    auto* toggle = row->AddComponent<Toggle>();
    // Two graphics have separate jobs: the tile takes the hover, pressed and disabled tints, while
    // the check mark, set as `graphic` below, shows whether the toggle is on.
    toggle->targetGraphic = tile;
    LookOfControl(toggle);

    // The round check box at the left, filled with the primary colour when on.
    GameObject* box = UiKit::Child(row, "Background");
    RectTransform* boxRt = RectOf(box);
    // The box hangs from the middle of the left edge and covers 32 to 88 units from it. The label
    // starts at 120, so a gap of 32 remains between them.
    boxRt->anchorMin = boxRt->anchorMax = {0, 0.5f};
    boxRt->pivot = {0, 0.5f};
    boxRt->sizeDelta = {56, 56};
    boxRt->anchoredPosition = {32, 0};
    auto* boxImg = box->AddComponent<Image>();
    boxImg->color = kSurface;
    // Half of the 56 unit side, which makes the box round.
    boxImg->cornerRadius = 28;
    boxImg->outlineWidth = 4;
    boxImg->outlineColor = kPrimary;
    // The box and its mark let the pointer through, so a click on them lands on the tile like a
    // click elsewhere in the row.
    boxImg->raycastTarget = false;
    GameObject* mark = UiKit::Child(box, "Checkmark");
    // Insetting the mark by 6 on every side leaves a 44 unit disc inside the ring.
    RectOf(mark)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {6, 6}, {-6, -6});
    auto* markImg = mark->AddComponent<Image>();
    markImg->sprite = CheckMarkSprite();
    // White keeps the sprite's own colours; another colour would tint both the disc and the tick.
    markImg->color = Color::white();
    markImg->raycastTarget = false;
    toggle->graphic = markImg;

    GameObject* labelObj = UiKit::Child(row, "Label");
    RectOf(labelObj)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {120, 0}, {-32, 0});
    AddText(labelObj, label, kBodySize, kText, FontStyle::Normal, TextAnchor::MiddleLeft);

    if (group) toggle->SetGroup(group);
    return toggle;
}

// Three nested objects: the outer one holds the ScrollRect, the viewport is the window onto the
// list, and the content is the tall column that moves behind it. Rows must be added to `content`,
// since its layout group places them and its fitter measures them.
UiKit::ScrollList UiKit::MakeScrollList(GameObject* parent, std::string_view name) {
    ScrollList list;
    GameObject* obj = UiKit::Child(parent, name);
    RectOf(obj)->Stretch();
    // Fills what its parent's column leaves.
    auto* le = obj->AddComponent<LayoutElement>();
    le->flexibleHeight = 1;
    // With no minimum, a long list cannot push its siblings out of the column; it shrinks and
    // scrolls instead.
    le->minHeight = 0;
    list.scroll = obj->AddComponent<ScrollRect>();
    list.scroll->horizontal = false;
    list.scroll->vertical = true;

    GameObject* viewport = UiKit::Child(obj, "Viewport");
    RectOf(viewport)->Stretch();
    // Catches drags between rows.
    auto* hit = viewport->AddComponent<Image>();
    // Fully transparent, so the image is there for the pointer and not for the eye.
    hit->color = Color::clear();

    list.content = UiKit::Child(viewport, "Content");
    RectTransform* contentRt = RectOf(list.content);
    contentRt->SetAnchorsAndOffsets({0, 1}, {1, 1}, {0, 0}, {0, 0});
    // With the pivot on the top edge the content grows downwards as rows are added, and the first
    // row stays at the top.
    contentRt->pivot = {0.5f, 1};
    auto* column = list.content->AddComponent<VerticalLayoutGroup>();
    column->padding = RectOffset{8, 8, 8, 8};  // room for the tiles' shadows
    column->spacing = kGap;
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    column->childForceExpandHeight = false;
    // The content starts with zero height and takes it from the rows. Three rows of 120 give 8 + 3
    // * 120 + 2 * 32 + 8 = 440. Without the fitter it would stay flat and there would be nothing
    // to scroll.
    list.content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;

    list.scroll->content = RectOf(list.content);
    list.scroll->viewport = RectOf(viewport);
    return list;
}

// Builds the pop-up with empty texts and without click handlers; the caller fills in both through
// the returned pointers. The card is a child of the dimmed root, so hiding the root hides the
// whole pop-up.
UiKit::PopupCard UiKit::Popup(GameObject* parent, std::string_view name) {
    PopupCard p;
    p.root = UiKit::Child(parent, name);
    RectOf(p.root)->Stretch();
    // The dimmed screen also keeps clicks from reaching the panel below.
    p.root->AddComponent<Image>()->color = kDim;

    p.card = UiKit::Child(p.root, "Card");
    RectTransform* cardRt = RectOf(p.card);
    cardRt->anchorMin = cardRt->anchorMax = {0.5f, 0.5f};
    cardRt->pivot = {0.5f, 0.5f};
    // The width is final, but the height of 400 is a starting value that the fitter below
    // replaces.
    cardRt->sizeDelta = {kPopupWidth, 400};
    auto* cardImg = p.card->AddComponent<Image>();
    cardImg->color = kSurface;
    cardImg->cornerRadius = kCornerRadius;
    p.card->AddComponent<Shadow>();
    auto* column = p.card->AddComponent<VerticalLayoutGroup>();
    column->padding = RectOffset{kMargin, kMargin, kMargin, kMargin};
    column->spacing = kGap;
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    column->childForceExpandHeight = false;
    // The card grows with its message, from its minimum height; a short message takes the height
    // left over and stays centred in it.
    p.card->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // Padding (96), two gaps (64) and the button row (120) take 280 units, so at the minimum of
    // 560 the header and message share the other 280.
    p.card->AddComponent<LayoutElement>()->minHeight = kPopupMinHeight;

    p.header = AddText(UiKit::Child(p.card, "Header"), "", kHeaderSize, kText, FontStyle::Bold,
                       TextAnchor::MiddleCenter);
    GameObject* messageObj = UiKit::Child(p.card, "Message");
    p.message =
        AddText(messageObj, "", kBodySize, kTextSecondary, FontStyle::Normal, TextAnchor::MiddleCenter);
    messageObj->AddComponent<LayoutElement>()->flexibleHeight = 1;

    GameObject* row = UiKit::Child(p.card, "Buttons");
    // The row keeps the buttons' height; the extra height of a tall card goes to the message.
    FixedHeight(row, kButtonHeight)->flexibleHeight = 0;
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    h->spacing = kGap;
    h->childControlWidth = true;
    h->childControlHeight = true;
    // Both buttons get equal widths: the row is 900 - 96 = 804 wide, so side by side they have
    // (804 - 32) / 2 = 386 each.
    h->childForceExpandWidth = true;
    h->childForceExpandHeight = true;
    p.firstButton = PrimaryButton(row, "FirstButton", "");
    p.secondButton = OutlinedButton(row, "SecondButton", "");
    // Escape closes the pop-up through its second button (the one that declines) when it shows,
    // else through its only one: the second is drawn over the first, so it wins when shown.
    BindKey(p.firstButton, UIKey::Escape);
    BindKey(p.secondButton, UIKey::Escape);
    return p;
}

// The sprite is drawn on the first call and the same one is handed out from then on, so a change
// to its texture would show in every toggle row.
std::shared_ptr<Sprite> UiKit::CheckMarkSprite() {
    // Coverage of each pixel by the disc and by the tick's stroke, from their distances, so the
    // mark stays smooth when shown small.
    static const std::shared_ptr<Sprite> sprite = [] {
        constexpr int N = 128;
        // `half` is half the stroke width: 0.075 * 128 = 9.6 pixels, so the tick is 19.2 pixels
        // thick.
        const float radius = N / 2.0f, half = 0.075f * N;
        // Start, low corner and end of the tick, with y growing downwards: b has the largest y and
        // is therefore the lowest point.
        const Vector2 a{0.27f * N, 0.52f * N}, b{0.43f * N, 0.68f * N}, c{0.74f * N, 0.35f * N};
        auto toSegment = [](Vector2 p, Vector2 s, Vector2 e) {
            Vector2 d{e.x - s.x, e.y - s.y}, q{p.x - s.x, p.y - s.y};
            // Projects the pixel onto the line and clamps to its ends, which gives the stroke
            // round caps. The two ends must differ, or the division is by zero.
            float t = std::clamp((q.x * d.x + q.y * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
            return std::hypot(q.x - t * d.x, q.y - t * d.y);
        };
        auto tex = std::make_shared<Texture2D>(N, N);
        auto& px = tex->mutablePixels();
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                // Distances are measured from the pixel's centre, hence the half pixel.
                Vector2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                // Coverage falls from 1 to 0 across one pixel at the rim: a distance of 63.5 gives
                // 1, 64 gives 0.5 and 64.5 gives 0.
                float disc = std::clamp(radius - std::hypot(p.x - radius, p.y - radius) + 0.5f, 0.0f, 1.0f);
                // Taking the nearer of the two segments joins them at b without a seam or a
                // doubled edge.
                float tick =
                    std::clamp(half - std::min(toSegment(p, a, b), toSegment(p, b, c)) + 0.5f, 0.0f, 1.0f);
                // The tick blends the colour from primary to white, while the disc sets the alpha
                // alone. Pixels outside the disc keep the primary colour at zero alpha, so
                // smoothing at the rim does not mix in a foreign colour.
                Color col{kPrimary.r + (1 - kPrimary.r) * tick, kPrimary.g + (1 - kPrimary.g) * tick,
                          kPrimary.b + (1 - kPrimary.b) * tick, disc};
                // Four bytes per pixel, row by row: x = 5, y = 2 starts at (2 * 128 + 5) * 4 =
                // 1044.
                auto* o = &px[static_cast<std::size_t>((y * N + x) * 4)];
                o[0] = static_cast<std::uint8_t>(std::lround(col.r * 255));
                o[1] = static_cast<std::uint8_t>(std::lround(col.g * 255));
                o[2] = static_cast<std::uint8_t>(std::lround(col.b * 255));
                o[3] = static_cast<std::uint8_t>(std::lround(col.a * 255));
            }
        // Called after the last pixel is written and before the sprite is made, so that the
        // texture takes up the finished pixels.
        tex->Apply();
        return Sprite::Create(tex, {0, 0, static_cast<float>(N), static_cast<float>(N)}, {0.5f, 0.5f});
    }();
    return sprite;
}

// Draws a new texture on each call, unlike CheckMarkSprite, so a caller that needs the picture
// often should keep the one it got.
std::shared_ptr<Sprite> UiKit::PlaceholderSprite() {
    // A light tile with a simple computer outline: a screen above a stand, in the secondary text
    // colour, so a missing picture reads as "picture of a system comes here".
    constexpr int W = 256, H = 256;
    auto tex = std::make_shared<Texture2D>(W, H);
    auto& px = tex->mutablePixels();
    auto put = [&](int x, int y, Color c) {
        std::size_t i = (static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x)) * 4;
        px[i] = static_cast<std::uint8_t>(std::lround(c.r * 255));
        px[i + 1] = static_cast<std::uint8_t>(std::lround(c.g * 255));
        px[i + 2] = static_cast<std::uint8_t>(std::lround(c.b * 255));
        px[i + 3] = static_cast<std::uint8_t>(std::lround(c.a * 255));
    };
    // The right and bottom limits are exclusive, so shapes that share a coordinate touch without
    // overlapping: the screen ends at y = 164, where the neck begins, and the neck ends at 188,
    // where the foot begins.
    auto inRect = [](int x, int y, int x0, int y0, int x1, int y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Color c = kTrack;
            bool screenOuter = inRect(x, y, 48, 56, 208, 164);
            // Lies 10 pixels inside the outer rectangle on every side; removing it from the outer
            // one leaves a 10 pixel frame. All four shapes are centred on x = 128.
            bool screenInner = inRect(x, y, 58, 66, 198, 154);
            bool neck = inRect(x, y, 116, 164, 140, 188);
            bool foot = inRect(x, y, 84, 188, 172, 198);
            if ((screenOuter && !screenInner) || neck || foot) c = kTextSecondary;
            put(x, y, c);
        }
    tex->Apply();
    return Sprite::Create(tex, ::Rect{0, 0, static_cast<float>(W), static_cast<float>(H)},
                          Vector2{0.5f, 0.5f}, 100.0f);
}

GameObject* UiKit::Child(GameObject* parent, std::string_view name) {
    GameObject* obj = GameObject::Create(name, parent);
    // Called for its side effect: the rectangle is in place before the caller adds graphics or
    // layout components.
    RectOf(obj);
    return obj;
}

// Sets the same fields as AddText, but is open to callers outside this file and works on an object
// they already have. A change to the common text settings has to be made in both.
Text* UiKit::Label(GameObject* obj, std::string_view text, int size, Color color, FontStyle style,
                   TextAnchor align) {
    auto* t = obj->AddComponent<Text>();
    t->text = std::string(text);
    t->fontSize = size;
    t->color = color;
    t->fontStyle = style;
    t->alignment = align;
    t->raycastTarget = false;
    return t;
}

GameObject* UiKit::ScrollGrid(GameObject* parent, std::string_view name, Vector2 cellSize) {
    ScrollList list = MakeScrollList(parent, name);
    // The column must be gone before the grid is added, because two layout groups on one object
    // would both place its children. A deferred destroy would leave it there until later in the
    // frame.
    if (auto* column = list.content->GetComponent<VerticalLayoutGroup>()) DestroyImmediate(column);
    auto* grid = list.content->AddComponent<GridLayoutGroup>();
    grid->cellSize = cellSize;
    grid->spacing = {kGap, kGap};
    // The same padding as in the list. In a Body on a 1080 wide panel 984 - 16 = 968 units remain,
    // enough for three cells of 300 with their gaps (964).
    grid->padding = RectOffset{8, 8, 8, 8};
    grid->childAlignment = TextAnchor::UpperCenter;
    // The content's size fitter from MakeScrollList stays and now takes its height from the grid.
    return list.content;
}
