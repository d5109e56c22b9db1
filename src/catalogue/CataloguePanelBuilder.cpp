/*
 * Builds the object trees of the catalogue panels in code and connects them to their controllers.
 * A panel's builder adds the controller first, so that the buttons made afterwards can refer to
 * it, then lays out the header and body, keeps tile templates in a hidden holder and binds the
 * fixed texts to a language block. The AddPanelLoad overloads register each controller's load
 * operation under its panel id. AssignCatalogueSceneData must follow BuildProductPanel, whose
 * placeholder sprites it replaces.
 */
#include "catalogue/CataloguePanelBuilder.h"

#include "kit/MainPanelLoads.h"

#include <string>
#include <string_view>

#include "catalogue/CatalogueSceneData.h"
#include "catalogue/ImageDownload.h"
#include "catalogue/JsonManager.h"
#include "catalogue/ModelSelectionCallBack.h"
#include "catalogue/ModelSelectionPanelUI.h"
#include "catalogue/ModelTypePrefabCallback.h"
#include "catalogue/ModelTypeSelectionPanelUI.h"
#include "catalogue/ModelTypeVaraintPanelUI.h"
#include "catalogue/OrientationSplit.h"
#include "catalogue/ProceedBoxUI.h"
#include "catalogue/ProductCategoryPanelUI.h"
#include "catalogue/ProductFactorCallback.h"
#include "catalogue/ProductFactorPanelUI.h"
#include "catalogue/ProductPanelUI.h"
#include "catalogue/ProuductCallBack.h"
#include "core/Debug.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Button.h"
#include "ui/ContentSizeFitter.h"
#include "ui/GridLayoutGroup.h"
#include "ui/HorizontalLayoutGroup.h"
#include "ui/HorizontalOrVerticalLayoutGroup.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/ScrollRect.h"
#include "ui/Shadow.h"
#include "ui/Text.h"
#include "ui/VerticalLayoutGroup.h"

namespace {

// The listener captures a Ref and resolves it at each click instead of keeping the bare pointer,
// so a target that resolves to null makes the click do nothing. A null button is accepted and
// simply gets no listener. The handler must be a member function that takes no arguments.
template <class T, class Fn>
void OnClick(Button* button, Ref<T> target, Fn fn) {
    if (!button) return;
    button->onClick.AddListener([target, fn] {
        if (T* t = target.get()) (t->*fn)();
    });
}

// A vertically scrolling grid filling what its column leaves; returns the grid's content.

// A hidden holder for a panel's tile templates.
GameObject* Templates(GameObject* panel) {
    // Only the holder is switched off. The tiles built under it stay active themselves and are
    // hidden through their parent, so a copy placed under an active parent needs no switching on.
    GameObject* holder = UiKit::Child(panel, "Templates");
    holder->SetActive(false);
    return holder;
}

// --- product tiles ---

GameObject* ProductTileTemplate(GameObject* templates) {
    GameObject* tile = UiKit::Child(templates, "ProductTile");
    auto* cb = tile->AddComponent<ProuductCallBack>();
    tile->AddComponent<Shadow>();

    // The children are added from back to front: picture, name, marker, then the button that
    // covers the whole tile. A child added after the button would be drawn over its hover and
    // pressed veil.
    GameObject* back = UiKit::Child(tile, "placeHolderBackImg");
    UiKit::RectOf(back)->Stretch();
    auto* backImg = back->AddComponent<Image>();
    backImg->raycastTarget = false;
    backImg->sprite = UiKit::PlaceholderSprite();
    cb->placeHolderBackImg = backImg;

    // The name sits on the picture's title band.
    GameObject* name = UiKit::Child(tile, "productNameTxt");
    // The band runs from 5% to 23% of the tile's height. On a tile of 460 by 345 that is about 17
    // to 79 from the bottom, and the side margins of 16 leave 428 for the name. It follows the
    // picture's title band, so the two must be changed together.
    UiKit::RectOf(name)->SetAnchorsAndOffsets({0, 0.05f}, {1, 0.23f}, {16, 0}, {-16, 0});
    // A size that keeps two-word names such as "Dovetan Workstation" on one line.
    cb->productNameTxt = UiKit::Label(name, "", UiKit::kCaptionSize + 4, Color::white(), FontStyle::Bold,
                                      TextAnchor::MiddleCenter);
    // A longer name shrinks, then ends in "…", inside the band.
    cb->productNameTxt->fitToBox = true;

    GameObject* marker = UiKit::Child(tile, "commingSoonTxtObj");
    RectTransform* markerRt = UiKit::RectOf(marker);
    // Anchors and pivot all sit at the top right corner, so the position is measured inward from
    // there. On a tile 460 wide the pill spans 176 to 436. Its radius is half its height of 64,
    // which makes the ends round.
    markerRt->anchorMin = markerRt->anchorMax = {1, 1};
    markerRt->pivot = {1, 1};
    markerRt->sizeDelta = {260, 64};
    markerRt->anchoredPosition = {-24, -24};
    auto* pill = marker->AddComponent<Image>();
    pill->color = UiKit::kAccent;
    pill->cornerRadius = 32;
    pill->raycastTarget = false;
    GameObject* markerLabel = UiKit::Child(marker, "Label");
    UiKit::RectOf(markerLabel)->Stretch();
    UiKit::Label(markerLabel, "Coming Soon", UiKit::kCaptionSize, UiKit::kText, FontStyle::Bold,
                 TextAnchor::MiddleCenter);
    marker->SetActive(false);
    cb->commingSoonTxtObj = marker;

    GameObject* buttonObj = UiKit::Child(tile, "productBut");
    UiKit::RectOf(buttonObj)->Stretch();
    // A black veil over the tile that shows only in the hover (6%) and pressed (15%) states.
    auto* hit = buttonObj->AddComponent<Image>();
    // The state colours multiply this one, so the black has to be opaque here: 1 times 0.06 gives
    // the hover veil, while an image alpha of 0 would give 0 in each state and the veil could not
    // show. White state colours leave the black unchanged and contribute just their alpha.
    hit->color = Color::black();
    hit->cornerRadius = UiKit::kCornerRadius;
    auto* button = buttonObj->AddComponent<Button>();
    button->targetGraphic = hit;
    button->colors.normalColor = Color{1, 1, 1, 0};
    button->colors.highlightedColor = Color{1, 1, 1, 0.06f};
    button->colors.pressedColor = Color{1, 1, 1, 0.15f};
    button->colors.disabledColor = Color{1, 1, 1, 0};
    cb->productBut = button;
    return tile;
}

// --- form-factor and category tiles ---

GameObject* ChoiceTileTemplate(GameObject* templates, std::string_view name) {
    GameObject* tile = UiKit::Child(templates, name);
    auto* cb = tile->AddComponent<ProductFactorCallback>();
    cb->highlightColor = UiKit::kPrimary;
    cb->selectedOutlineColor = UiKit::kAccent;

    // The tile is `factorSize` wide; the card inside leaves the gap between tiles.
    GameObject* card = UiKit::Child(tile, "selectionImg");
    // Half of kGap on each side means that the facing edges of two neighbouring cards add up to
    // one full kGap, without any spacing set on the row itself.
    UiKit::RectOf(card)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {UiKit::kGap / 2, 16}, {-UiKit::kGap / 2, -16});
    auto* frame = card->AddComponent<Image>();
    frame->color = UiKit::kSurface;
    frame->cornerRadius = UiKit::kCornerRadius;
    card->AddComponent<Shadow>();
    cb->selectionImg = frame;

    GameObject* picture = UiKit::Child(card, "productFactorImg");
    // Picture and caption meet at 30% of the card's height, so the two 0.3 anchors must change
    // together. In a row 440 high the card is 408 high: the caption takes 8 to about 122 from the
    // bottom, and the picture takes the space from there up to 392.
    UiKit::RectOf(picture)->SetAnchorsAndOffsets({0, 0.3f}, {1, 1}, {16, 0}, {-16, -16});
    auto* img = picture->AddComponent<Image>();
    img->preserveAspect = true;
    img->raycastTarget = false;
    cb->productFactorImg = img;

    GameObject* caption = UiKit::Child(card, "productFactorTxt");
    UiKit::RectOf(caption)->SetAnchorsAndOffsets({0, 0}, {1, 0.3f}, {16, 8}, {-16, 0});
    cb->productFactorTxt = UiKit::Label(caption, "", UiKit::kBodySize, Color::black(), FontStyle::Bold,
                                        TextAnchor::MiddleCenter);
    cb->productFactorTxt->fitToBox = true;

    // The button sits on the outer tile, which has no image of its own, so its pressed tint goes
    // to the card's frame. That frame is also the callback's selectionImg.
    auto* button = tile->AddComponent<Button>();
    button->targetGraphic = frame;
    button->colors.pressedColor = Color{0.85f, 0.85f, 0.85f, 1};
    return tile;
}

// The body shared by the form-factor and category panels: everything above the proceed control
// scrolls, so a short landscape screen still reaches all of it.
struct ChoiceBody {
    // Plain pointers into the tree that BuildChoiceBody creates. They own nothing and only carry
    // the parts to the panel builder, which copies them into the controller's fields.
    Text* productName = nullptr;
    Image* header = nullptr;
    Text* choiceName = nullptr;
    Text* description = nullptr;
    RectTransform* tileContent = nullptr;
    ProceedBoxUI* proceed = nullptr;
};

// Makes a Split object holding the details and the tile row, then adds the proceed control beside
// it in the body, so the control stays outside the part that changes with orientation.
// `choiceNameField` only names the object of the choice text, for example "factorNameTxt", and the
// caller attaches the text to the matching controller field.
ChoiceBody BuildChoiceBody(GameObject* panel, std::string_view choiceNameField) {
    ChoiceBody b;
    GameObject* body = UiKit::Body(panel);

    // The details (name, header picture, choice) and the tiles: stacked on a portrait screen,
    // side by side on a landscape one, where the header picture takes the height left.
    GameObject* split = UiKit::Child(body, "Split");
    auto* splitLe = split->AddComponent<LayoutElement>();
    // The flexible height lets the split take what the proceed control leaves, and the minimum of
    // 0 lets it shrink on a short screen instead of pushing that control out.
    splitLe->flexibleHeight = 1;
    splitLe->minHeight = 0;
    auto* stacked = split->AddComponent<VerticalLayoutGroup>();
    auto* sideBySide = split->AddComponent<HorizontalLayoutGroup>();
    // Both groups get the same settings, so a change of orientation alters only the direction of
    // the layout. The casts are needed because the braced list must have a single element type.
    for (HorizontalOrVerticalLayoutGroup* g : {static_cast<HorizontalOrVerticalLayoutGroup*>(stacked),
                                               static_cast<HorizontalOrVerticalLayoutGroup*>(sideBySide)}) {
        g->spacing = UiKit::kGap;
        g->childAlignment = TextAnchor::MiddleCenter;
        g->childControlWidth = true;
        g->childControlHeight = true;
        g->childForceExpandWidth = true;
        // Without forced expansion, spare height goes only to children that ask for it. Stacked,
        // the details with flexibleHeight 1 take all of it and the tile row stays at 440; with
        // expansion forced, the row would grow as well.
        g->childForceExpandHeight = false;
    }
    // Two groups on one object would both try to place the same children. OrientationSplit
    // therefore gets both of them, together with the panel's rectangle as the frame to judge the
    // orientation by.
    auto* orient = split->AddComponent<OrientationSplit>();
    orient->frame = UiKit::RectOf(panel);
    orient->sideBySide = sideBySide;
    orient->stacked = stacked;

    GameObject* details = UiKit::Child(split, "Details");
    auto* detailsLe = details->AddComponent<LayoutElement>();
    detailsLe->flexibleHeight = 1;
    detailsLe->flexibleWidth = 1;
    // Side by side, the details and the tiles share the width equally, whatever the length of
    // the details' texts (their unwrapped width would otherwise take the tiles' room).
    detailsLe->minWidth = 0;
    detailsLe->preferredWidth = 0;
    auto* column = details->AddComponent<VerticalLayoutGroup>();
    column->spacing = UiKit::kGap;
    column->childAlignment = TextAnchor::UpperCenter;
    column->childControlWidth = true;
    column->childControlHeight = true;
    column->childForceExpandWidth = true;
    column->childForceExpandHeight = false;

    b.productName = UiKit::TitleText(details, "productNameTxt", "");
    b.productName->alignment = TextAnchor::UpperCenter;
    // Names and notes of any length keep to a few lines: smaller, then cut with "…".
    b.productName->fitToBox = true;
    b.productName->maxLines = 2;

    GameObject* header = UiKit::Child(details, "productHeaderImg");
    // The picture gives way first in a tight column: it prefers 560, may shrink to 160 and grows
    // when there is height to spare. Because preserveAspect is set, a box of another shape leaves
    // empty margins instead of stretching the picture.
    auto* headerLe = header->AddComponent<LayoutElement>();
    headerLe->minHeight = 160;
    headerLe->preferredHeight = 560;
    headerLe->flexibleHeight = 1;
    b.header = header->AddComponent<Image>();
    b.header->preserveAspect = true;
    b.header->raycastTarget = false;

    GameObject* name = UiKit::Child(details, choiceNameField);
    b.choiceName =
        UiKit::Label(name, "", UiKit::kHeaderSize, UiKit::kPrimary, FontStyle::Bold, TextAnchor::UpperCenter);
    b.description = UiKit::BodyText(details, "descriptionTxt", "");
    b.description->color = UiKit::kTextSecondary;
    b.description->alignment = TextAnchor::UpperCenter;
    for (Text* t : {b.choiceName, b.description}) {
        t->fitToBox = true;
        t->maxLines = 2;
    }

    // The row of tiles: a horizontal scroll view whose content is as wide as its tiles.
    GameObject* row = UiKit::Child(split, "TileScroll");
    auto* rowLe = row->AddComponent<LayoutElement>();
    // Minimum and preferred height are equal and no flexible height is set, so a shortage of
    // height in the stacked layout falls on the details and not on the tiles.
    rowLe->minHeight = rowLe->preferredHeight = 440;
    rowLe->flexibleWidth = 1;
    auto* rowScroll = row->AddComponent<ScrollRect>();
    rowScroll->horizontal = true;
    rowScroll->vertical = false;
    GameObject* viewport = UiKit::Child(row, "Viewport");
    UiKit::RectOf(viewport)->Stretch();
    // The clear image draws nothing but gives the viewport a graphic for the pointer to hit, so a
    // drag that starts beside the tiles can still scroll the row.
    viewport->AddComponent<Image>()->color = Color::clear();
    GameObject* content = UiKit::Child(viewport, "Content");
    RectTransform* contentRt = UiKit::RectOf(content);
    // Both x anchors and all offsets are 0, so the content fills the viewport's height but starts
    // with no width. The width has to come from whoever fills the tiles, through tileContent. With
    // the pivot at the left, setting it extends the row to the right and keeps the first tile in
    // place.
    contentRt->SetAnchorsAndOffsets({0, 0}, {0, 1}, {0, 0}, {0, 0});
    contentRt->pivot = {0, 0.5f};
    auto* tiles = content->AddComponent<HorizontalLayoutGroup>();
    tiles->childControlWidth = true;
    tiles->childControlHeight = true;
    // The tiles share the content's width equally: three tiles in a width of 900 get 300 each. The
    // width given to the content therefore decides the size of a tile.
    tiles->childForceExpandWidth = true;
    tiles->childForceExpandHeight = true;
    rowScroll->content = contentRt;
    rowScroll->viewport = UiKit::RectOf(viewport);
    b.tileContent = contentRt;

    b.proceed = ProceedControl(body, "Proceed");
    return b;
}

// Binds the panel's texts to `block`; their own texts are the block's English texts.
LanguageTextHolder* Holder(GameObject* panel, LanguageEnum block, std::initializer_list<Text*> texts) {
    // Bind receives a text without any key, so the order of the list is what tells the texts
    // apart. The callers put the header title first, then the proceed label, then the description
    // where there is one. Keep that order when adding a text, and bind it before the block's own
    // texts are applied.
    auto* holder = panel->AddComponent<LanguageTextHolder>();
    for (Text* t : texts) holder->Bind(t);
    holder->UseBuiltInTexts(block);
    return holder;
}

// --- model and type tiles ---

// The pieces a model tile and a type tile share: background, highlight frame, picture, name,
// overlay of a tile that cannot be chosen, delete button.
struct ModelTileParts {
    GameObject* tile = nullptr;
    Image* background = nullptr;
    Button* button = nullptr;
    GameObject* highlight = nullptr;
    Image* picture = nullptr;
    Text* name = nullptr;
    Text* extra = nullptr;
    GameObject* marker = nullptr;
    GameObject* disabled = nullptr;
    GameObject* deleteBut = nullptr;
};

// Builds the common tile and returns its parts for the caller to hand to its own callback
// component. `withExtraLine` adds the second text line and the language marker and moves the other
// bands up to make room. Without it, `extra` and `marker` stay null. Creation order is also
// drawing order here: the veil covers the picture, texts and frame, and the delete button comes
// last.
ModelTileParts ModelTileShape(GameObject* templates, std::string_view name, bool withExtraLine) {
    ModelTileParts p;
    p.tile = UiKit::Child(templates, name);
    p.background = p.tile->AddComponent<Image>();
    p.background->color = UiKit::kSurface;
    p.background->cornerRadius = UiKit::kCornerRadius;
    p.tile->AddComponent<Shadow>();
    p.button = p.tile->AddComponent<Button>();
    p.button->targetGraphic = p.background;
    p.button->colors.pressedColor = Color{0.85f, 0.85f, 0.85f, 1};
    // Only the overlay shows that a tile cannot be chosen; the tile keeps its own colours.
    p.button->colors.disabledColor = Color::white();

    GameObject* picture = UiKit::Child(p.tile, "modelImg");
    // The picture's lower edge is the name's upper edge, so their anchors change in pairs. With
    // the extra line, a cell 560 high gives the name about 123 to 202 and the picture 202 to 488.
    // Without it, a cell 480 high gives the name about 29 to 115 and the picture 115 to 408.
    UiKit::RectOf(picture)->SetAnchorsAndOffsets({0, withExtraLine ? 0.36f : 0.24f}, {1, 1}, {24, 0},
                                                 {-24, -72});
    p.picture = picture->AddComponent<Image>();
    p.picture->preserveAspect = true;
    p.picture->raycastTarget = false;
    // The downloader and the tile's callback both hold this same Image, so a downloaded picture
    // appears in the place the callback controls.
    picture->AddComponent<ImageDownload>()->myImage = p.picture;

    GameObject* nameObj = UiKit::Child(p.tile, "modelNumberTxt");
    UiKit::RectOf(nameObj)->SetAnchorsAndOffsets({0, withExtraLine ? 0.22f : 0.06f},
                                                 {1, withExtraLine ? 0.36f : 0.24f}, {16, 0}, {-16, 0});
    p.name = UiKit::Label(nameObj, "", UiKit::kBodySize, Color::black(), FontStyle::Bold,
                          TextAnchor::MiddleCenter);
    // Names of any length stay in their band: smaller, then cut with "…".
    p.name->fitToBox = true;
    if (withExtraLine) {
        GameObject* extra = UiKit::Child(p.tile, "additionalTxt");
        UiKit::RectOf(extra)->SetAnchorsAndOffsets({0, 0.04f}, {1, 0.22f}, {16, 0}, {-16, 0});
        p.extra = UiKit::Label(extra, "", UiKit::kCaptionSize, UiKit::kTextSecondary, FontStyle::Normal,
                               TextAnchor::UpperCenter);
        p.extra->fitToBox = true;

        // The language marker: a band across the top of the tile.
        p.marker = UiKit::Child(p.tile, "languageNotavailableObj");
        // The marker fills 16 to 72 below the top edge, exactly the strip the picture leaves free.
        // Its right inset of 112 is the delete button's 12 margin plus its 88 width plus a gap of
        // 12, so the two do not overlap. Its radius of 28 is half the height of 56.
        UiKit::RectOf(p.marker)->SetAnchorsAndOffsets({0, 1}, {1, 1}, {16, -72}, {-112, -16});
        auto* band = p.marker->AddComponent<Image>();
        band->color = UiKit::kAccent;
        band->cornerRadius = 28;
        band->raycastTarget = false;
        GameObject* label = UiKit::Child(p.marker, "Label");
        UiKit::RectOf(label)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {12, 0}, {-12, 0});
        UiKit::Label(label, "Not available in your language", 22, UiKit::kText, FontStyle::Bold,
                     TextAnchor::MiddleCenter);
        p.marker->SetActive(false);
    }

    // The chosen tile's accent frame.
    p.highlight = UiKit::Child(p.tile, "highLightObj");
    UiKit::RectOf(p.highlight)->Stretch();
    auto* frame = p.highlight->AddComponent<Image>();
    // The fill is clear, so only the outline of 8 shows and the tile stays visible inside it. The
    // frame also ignores the pointer, so it does not come between a press and the tile below.
    frame->color = Color::clear();
    frame->cornerRadius = UiKit::kCornerRadius;
    frame->outlineWidth = 8;
    frame->outlineColor = UiKit::kAccent;
    frame->raycastTarget = false;
    p.highlight->SetActive(false);

    p.disabled = UiKit::Child(p.tile, "disableProductBox");
    UiKit::RectOf(p.disabled)->Stretch();
    auto* veil = p.disabled->AddComponent<Image>();
    // White at 60% lightens what lies under it without hiding it: a black name comes out at 0.6
    // grey, and a value of 0.2 becomes 0.68.
    veil->color = Color{1, 1, 1, 0.6f};
    veil->cornerRadius = UiKit::kCornerRadius;
    p.disabled->SetActive(false);

    // Above everything else, so it stays usable over the overlay.
    p.deleteBut = UiKit::Child(p.tile, "deleteButObj");
    RectTransform* delRt = UiKit::RectOf(p.deleteBut);
    // Measured inward from the top right corner, the button covers 12 to 100 from both edges. Its
    // radius of 44 is half its size of 88, which makes it a disc.
    delRt->anchorMin = delRt->anchorMax = {1, 1};
    delRt->pivot = {1, 1};
    delRt->sizeDelta = {88, 88};
    delRt->anchoredPosition = {-12, -12};
    auto* delImg = p.deleteBut->AddComponent<Image>();
    delImg->color = UiKit::kCaution;
    delImg->cornerRadius = 44;
    auto* delButton = p.deleteBut->AddComponent<Button>();
    delButton->targetGraphic = delImg;
    delButton->colors.pressedColor = Color{0.8f, 0.8f, 0.8f, 1};
    GameObject* glyph = UiKit::Child(p.deleteBut, "Label");
    UiKit::RectOf(glyph)->Stretch();
    UiKit::Label(glyph, "\u2715", 40, Color::white(), FontStyle::Bold, TextAnchor::MiddleCenter);  // ✕
    p.deleteBut->SetActive(false);
    return p;
}

// The extra line has to be asked for here, because only then are `p.marker` and `p.extra` set for
// the callback. No click listener is added to the template: the callback just receives the tile
// button and the delete button's object.
GameObject* ModelTileTemplate(GameObject* templates) {
    ModelTileParts p = ModelTileShape(templates, "ModelTile", true);
    auto* cb = p.tile->AddComponent<ModelSelectionCallBack>();
    cb->modelImg = p.picture;
    cb->highLightObj = p.highlight;
    cb->languageNotavailableObj = p.marker;
    cb->modelNumberTxt = p.name;
    cb->deleteButObj = p.deleteBut;
    cb->disableProductBox = p.disabled;
    cb->butRef = p.button;
    cb->additionalTxt = p.extra;
    cb->highlightColor = UiKit::kPrimary;
    cb->tileBackgroundImg = p.background;
    cb->additionalColor = UiKit::kTextSecondary;
    return p.tile;
}

// Built without the extra line, so neither `p.extra` nor `p.marker` is handed on; both are null
// here.
GameObject* TypeTileTemplate(GameObject* templates) {
    ModelTileParts p = ModelTileShape(templates, "TypeTile", false);
    auto* cb = p.tile->AddComponent<ModelTypePrefabCallback>();
    cb->modelImg = p.picture;
    cb->highLightObj = p.highlight;
    cb->modelNumberTxt = p.name;
    cb->deleteButObj = p.deleteBut;
    cb->highlightColor = UiKit::kPrimary;
    cb->tileBackgroundImg = p.background;
    cb->butRef = p.button;
    cb->disableProductBox = p.disabled;
    return p.tile;
}

// Both cells have the same width, so model and type grids break into columns alike. The type cell
// is 80 lower because its tile has no additional line.
constexpr Vector2 kModelCell{460, 560};
constexpr Vector2 kTypeCell{460, 480};

// Works for any controller that has the members named here, and a missing one shows up when the
// template is compiled. An edit changes the model-type and the variant panel together.
template <class Panel>
Panel* BuildTypePanel(GameObject* panel) {
    auto* ui = panel->AddComponent<Panel>();
    Ref<Panel> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select Your Model", "BackBut", "GearBut");
    OnClick(header.back, ref, &Panel::BackBut);
    OnClick(header.gear, ref, &Panel::GearBut);
    GameObject* body = UiKit::Body(panel);
    Text* series = UiKit::TitleText(body, "seriesTxt", "");
    series->alignment = TextAnchor::UpperCenter;
    series->fitToBox = true;
    series->maxLines = 2;
    ui->seriesTxt = series;
    ui->modelTileContent = UiKit::ScrollGrid(body, "TypeScroll", kTypeCell);
    ui->modelTileTemplate = TypeTileTemplate(Templates(panel));
    // A plain primary button, not a ProceedControl: these panels get no ProceedBoxUI, so this
    // builder sets up no faded, not-ready state.
    Button* proceed = UiKit::PrimaryButton(body, "ProceedBut", "Proceed");
    OnClick(proceed, ref, &Panel::ProceedBut);
    ui->langHolderRef =
        Holder(panel, LanguageEnum::ModelSelection, {header.title, UiKit::ButtonLabel(proceed)});
    return ui;
}

}  // namespace

// The proceed control at the foot of a panel: a primary button whose image and label fade while
// it is not ready (the button's own disabled tint is turned off, so the fade is applied once).
ProceedBoxUI* ProceedControl(GameObject* parent, std::string_view label) {
    Button* button = UiKit::PrimaryButton(parent, "ProceedBut", label);
    button->colors.disabledColor = Color::white();
    auto* box = button->gameObject()->AddComponent<ProceedBoxUI>();
    box->proceedBut = button;
    // Looks on the button's own object, so PrimaryButton has to place its image there and not on a
    // child.
    box->proceedImg = button->gameObject()->GetComponent<Image>();
    box->proceedTxt = UiKit::ButtonLabel(button);
    // Comes last, when the box has its button, image and label to act on. The control starts not
    // ready, so the owning panel has to enable it once there is a choice to proceed with.
    box->ChangeEnableState(false);
    return box;
}

ProductPanelUI* BuildProductPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ProductPanelUI>();
    Ref<ProductPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select Your Product", "BackBut", "GearBut");
    OnClick(header.back, ref, &ProductPanelUI::BackBut);
    OnClick(header.gear, ref, &ProductPanelUI::GearBut);

    GameObject* body = UiKit::Body(panel);
    // The cell has the proportion 4 to 3: 460 times 3 divided by 4 is 345.
    ui->productTileContent = UiKit::ScrollGrid(body, "ProductScroll", {460, 345});
    ui->productTileTemplate = ProductTileTemplate(Templates(panel));
    // Placeholders for both states, so the tiles have a picture even when the scene data cannot be
    // loaded. AssignCatalogueSceneData overwrites them afterwards.
    ui->productActiveSpr = UiKit::PlaceholderSprite();
    ui->ProductDisableSpr = UiKit::PlaceholderSprite();
    ui->langHolderRef = Holder(panel, LanguageEnum::ProductPanel, {header.title});
    return ui;
}

ProductFactorPanelUI* BuildProductFactorPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ProductFactorPanelUI>();
    Ref<ProductFactorPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select the Form Factor", "BackBut", "GearBut");
    OnClick(header.back, ref, &ProductFactorPanelUI::BackBut);
    OnClick(header.gear, ref, &ProductFactorPanelUI::GearBut);

    ChoiceBody b = BuildChoiceBody(panel, "factorNameTxt");
    OnClick(b.proceed->proceedBut.get(), ref, &ProductFactorPanelUI::ProceedBut);
    ui->productNameTxt = b.productName;
    ui->productHeaderImg = b.header;
    ui->factorNameTxt = b.choiceName;
    ui->descriptionTxt = b.description;
    ui->factorContentRect = b.tileContent;
    ui->proceedBoxUIRef = b.proceed;
    ui->factorTileTemplate = ChoiceTileTemplate(Templates(panel), "FactorTile");
    // Only the title, the proceed label and the description follow the language block. The product
    // and factor names are not bound, so loading a language leaves them as the controller set
    // them.
    ui->langHolderRef = Holder(panel, LanguageEnum::FactorSelection,
                               {header.title, b.proceed->proceedTxt.get(), b.description});
    return ui;
}

ProductCategoryPanelUI* BuildProductCategoryPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ProductCategoryPanelUI>();
    Ref<ProductCategoryPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select the Form Factor", "BackBut", "GearBut");
    OnClick(header.back, ref, &ProductCategoryPanelUI::BackBut);
    OnClick(header.gear, ref, &ProductCategoryPanelUI::GearBut);

    ChoiceBody b = BuildChoiceBody(panel, "categoryNameTxt");
    OnClick(b.proceed->proceedBut.get(), ref, &ProductCategoryPanelUI::ProceedBut);
    ui->productNameTxt = b.productName;
    ui->productHeaderImg = b.header;
    ui->categoryNameTxt = b.choiceName;
    ui->descriptionTxt = b.description;
    ui->factorContentRect = b.tileContent;
    ui->proceedBoxUIRef = b.proceed;
    ui->categoryTileTemplate = ChoiceTileTemplate(Templates(panel), "CategoryTile");
    // Uses the same language block and text order as the form-factor panel, so a change to that
    // block's texts shows on both panels.
    ui->languageTextHolderRef = Holder(panel, LanguageEnum::FactorSelection,
                                       {header.title, b.proceed->proceedTxt.get(), b.description});
    return ui;
}

ModelSelectionPanelUI* BuildModelSelectionPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<ModelSelectionPanelUI>();
    Ref<ModelSelectionPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Select Your Model", "BackBut", "GearBut");
    OnClick(header.back, ref, &ModelSelectionPanelUI::BackBut);
    OnClick(header.gear, ref, &ModelSelectionPanelUI::GearBut);
    GameObject* body = UiKit::Body(panel);
    Text* series = UiKit::TitleText(body, "seriesTxt", "");
    series->alignment = TextAnchor::UpperCenter;
    series->fitToBox = true;
    series->maxLines = 2;
    ui->seriesTxt = series;
    ui->modelTileContent = UiKit::ScrollGrid(body, "ModelScroll", kModelCell);
    ui->modelTileTemplate = ModelTileTemplate(Templates(panel));
    // Unlike the type panels, this one uses the fading control, so its controller also receives
    // the box through proceedBoxUIRef to switch it.
    ProceedBoxUI* proceed = ProceedControl(body, "Proceed");
    OnClick(proceed->proceedBut.get(), ref, &ModelSelectionPanelUI::ProceedBut);
    ui->proceedBoxUIRef = proceed;
    ui->langHolderRef =
        Holder(panel, LanguageEnum::ModelSelection, {header.title, proceed->proceedTxt.get()});
    return ui;
}

ModelTypeSelectionPanelUI* BuildModelTypeSelectionPanel(GameObject* panel) {
    return BuildTypePanel<ModelTypeSelectionPanelUI>(panel);
}

// Differs from the model-type panel only in the controller class; layout, tile template and
// language block are the same.
ModelTypeVaraintPanelUI* BuildModelVariantPanel(GameObject* panel) {
    return BuildTypePanel<ModelTypeVaraintPanelUI>(panel);
}

// Hands the loaded pictures to the catalogue and the product panel. Either pointer may be null and
// is then skipped on its own. If loading fails, the error is logged and nothing is changed, so the
// panels keep what their builders set.
void AssignCatalogueSceneData(JsonManager* catalogue, ProductPanelUI* productPanel) {
    auto data = CatalogueSceneData::Load(CatalogueSceneData::AssetDirectory());
    if (!data) {
        Debug::LogError("Catalogue: no scene pictures (" + data.ErrorText() +
                        "); the panels show placeholders");
        return;
    }
    if (catalogue) catalogue->productRefList = data->productRefList;
    if (productPanel) {
        // Each sprite is checked separately: if just one was loaded, the other keeps its
        // placeholder instead of becoming empty.
        if (data->productActiveSpr) productPanel->productActiveSpr = data->productActiveSpr;
        if (data->ProductDisableSpr) productPanel->ProductDisableSpr = data->ProductDisableSpr;
    }
}

// The controller's type selects the overload, so a caller cannot pair a panel with another panel's
// id or load method. A new panel type needs its own overload.
void AddPanelLoad(MainPanelLoads& loads, ProductPanelUI* panel) {
    loads.Set(MainPanelEnum::ProductPanel, LoadOf<ProductPanelUI>(panel, &ProductPanelUI::LoadUI));
}

void AddPanelLoad(MainPanelLoads& loads, ProductFactorPanelUI* panel) {
    loads.Set(MainPanelEnum::ProductFactorPanel,
              LoadOf<ProductFactorPanelUI>(panel, &ProductFactorPanelUI::Load_ProductFactorPanel));
}

void AddPanelLoad(MainPanelLoads& loads, ProductCategoryPanelUI* panel) {
    loads.Set(MainPanelEnum::ProductCategoryPanel,
              LoadOf<ProductCategoryPanelUI>(panel, &ProductCategoryPanelUI::Load_ProductCategoryPanel));
}

void AddPanelLoad(MainPanelLoads& loads, ModelSelectionPanelUI* panel) {
    loads.Set(MainPanelEnum::ModelSelectionPanel,
              LoadOf<ModelSelectionPanelUI>(panel, &ModelSelectionPanelUI::Load_ModelSelectionPanel));
}

// The two type controllers and the model controller share the method name
// Load_ModelSelectionPanel. The class in the member pointer and the id given to Set are what keep
// their entries apart.
void AddPanelLoad(MainPanelLoads& loads, ModelTypeSelectionPanelUI* panel) {
    loads.Set(MainPanelEnum::ModelTypeSelectionPanel,
              LoadOf<ModelTypeSelectionPanelUI>(panel, &ModelTypeSelectionPanelUI::Load_ModelSelectionPanel));
}

void AddPanelLoad(MainPanelLoads& loads, ModelTypeVaraintPanelUI* panel) {
    loads.Set(MainPanelEnum::ModelVariantPanel,
              LoadOf<ModelTypeVaraintPanelUI>(panel, &ModelTypeVaraintPanelUI::Load_ModelSelectionPanel));
}
