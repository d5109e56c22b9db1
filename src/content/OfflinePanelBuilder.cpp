/*
 * Builds the widget tree of the saved-products panel and wires it to OfflineModelPanelUI. The
 * controller component is added first, because the tap handlers and the tile factory hold a Ref to
 * it. The fixed parts are made at once, while tiles are made one at a time through the factory
 * stored on the controller. Each tile carries an OfflineModelSelectionCallback whose fields point
 * at that tile's widgets, and its buttons call back into that component or the panel. AddPanelLoad
 * then enters the finished panel in the switcher's table.
 */
#include "content/OfflinePanelBuilder.h"

#include "kit/MainPanelLoads.h"

#include <string>

#include "content/OfflineModelPanelUI.h"
#include "content/OfflineModelSelectionCallback.h"
#include "engine/GameObject.h"
#include "formats/LanguageEnum.h"
#include "kit/UiKit.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutElement.h"
#include "ui/RectTransform.h"
#include "ui/Shadow.h"
#include "ui/Text.h"

namespace {

constexpr float kTileHeight = 220;
constexpr float kPictureSide = 180;

// A saved product's tile: picture at the left, name beside it, delete at the right; the whole
// tile selects it. The highlight is a primary-coloured outline over the tile.
GameObject* BuildTile(GameObject* list, const Ref<OfflineModelPanelUI>& panelRef, int index) {
    GameObject* tile = UiKit::Child(list, "ModelTile_" + std::to_string(index));
    auto* size = tile->AddComponent<LayoutElement>();
    // Minimum and preferred height are the same 220, so a tile asks for one height whatever its
    // children hold.
    size->minHeight = size->preferredHeight = kTileHeight;
    auto* background = tile->AddComponent<Image>();
    background->color = UiKit::kSurface;
    background->cornerRadius = UiKit::kCornerRadius;
    tile->AddComponent<Shadow>();
    auto* select = tile->AddComponent<Button>();
    select->targetGraphic = background;
    // The handler keeps the index the tile was built with. If the order of saved products changes,
    // the tiles have to be built again, or a tap selects by the old number.
    select->onClick.AddListener([panelRef, index] {
        if (OfflineModelPanelUI* panel = panelRef.get()) panel->Select_ModelBut(index);
    });

    auto* callback = tile->AddComponent<OfflineModelSelectionCallback>();
    callback->backgroundImg = background;
    callback->panelRef = panelRef;
    callback->highlightColor = UiKit::kPrimary;

    GameObject* picture = UiKit::Child(tile, "ModelImg");
    RectTransform* pictureRt = UiKit::RectOf(picture);
    // Anchor and pivot share the middle of the left edge, so the offset of 20 is the gap at the
    // left. The picture spans 20 to 200 across, and the height leaves (220 - 180) / 2 = 20 above
    // and below.
    pictureRt->anchorMin = pictureRt->anchorMax = pictureRt->pivot = {0, 0.5f};
    pictureRt->sizeDelta = {kPictureSide, kPictureSide};
    pictureRt->anchoredPosition = {20, 0};
    auto* pictureImg = picture->AddComponent<Image>();
    pictureImg->sprite = UiKit::PlaceholderSprite();
    pictureImg->preserveAspect = true;
    // The picture takes no pointer hits, so a tap on it reaches the tile's own button. The name
    // text below does the same.
    pictureImg->raycastTarget = false;
    callback->modelImg = pictureImg;

    GameObject* name = UiKit::Child(tile, "ModelNumberTxt");
    // The name stretches with the tile. It starts at 180 + 50 = 230, 30 past the picture, and ends
    // 200 short of the right edge, which clears the 20 + 150 = 170 taken by the delete button.
    UiKit::RectOf(name)->SetAnchorsAndOffsets({0, 0}, {1, 1}, {kPictureSide + 50, 0}, {-200, 0});
    auto* nameTxt = name->AddComponent<Text>();
    nameTxt->fontSize = UiKit::kBodySize;
    nameTxt->fontStyle = FontStyle::Bold;
    nameTxt->color = UiKit::kText;
    nameTxt->alignment = TextAnchor::MiddleLeft;
    nameTxt->raycastTarget = false;
    callback->modelNumberTxt = nameTxt;

    GameObject* del = UiKit::Child(tile, "DeleteBut");
    RectTransform* delRt = UiKit::RectOf(del);
    delRt->anchorMin = delRt->anchorMax = delRt->pivot = {1, 0.5f};
    delRt->sizeDelta = {150, 120};
    delRt->anchoredPosition = {-20, 0};
    auto* delImg = del->AddComponent<Image>();
    delImg->color = UiKit::kCautionBackground;
    delImg->cornerRadius = UiKit::kCornerRadius;
    auto* delBut = del->AddComponent<Button>();
    delBut->targetGraphic = delImg;
    // The delete and update handlers share this Ref instead of the raw pointer, so a click that
    // comes after the component is gone does nothing.
    Ref<OfflineModelSelectionCallback> tileRef(callback);
    delBut->onClick.AddListener([tileRef] {
        if (OfflineModelSelectionCallback* t = tileRef.get()) t->DeleteBut();
    });
    GameObject* delLabel = UiKit::Child(del, "Label");
    UiKit::RectOf(delLabel)->Stretch();
    auto* delTxt = delLabel->AddComponent<Text>();
    delTxt->text = "\u2715";  // ✕
    delTxt->fontSize = 56;
    delTxt->fontStyle = FontStyle::Bold;
    delTxt->color = UiKit::kCaution;
    delTxt->alignment = TextAnchor::MiddleCenter;
    delTxt->raycastTarget = false;
    callback->deleteButObj = del;

    // The mark of a newer version on the service, under the name; a tap updates in place.
    GameObject* update = UiKit::Child(tile, "UpdateBut");
    // Anchored to the bottom left corner, level with the start of the name at 230. It reaches from
    // 18 to 78 above the tile's bottom edge, below the name's centre line at 110.
    RectTransform* updateRt = UiKit::RectOf(update);
    updateRt->anchorMin = updateRt->anchorMax = updateRt->pivot = {0, 0};
    updateRt->sizeDelta = {300, 60};
    updateRt->anchoredPosition = {kPictureSide + 50, 18};
    auto* updateImg = update->AddComponent<Image>();
    updateImg->color = UiKit::kAccent;
    // Half of the button's height of 60, which rounds its ends fully.
    updateImg->cornerRadius = 30;
    auto* updateBut = update->AddComponent<Button>();
    updateBut->targetGraphic = updateImg;
    updateBut->onClick.AddListener([tileRef] {
        if (OfflineModelSelectionCallback* t = tileRef.get()) t->UpdateBut();
    });
    GameObject* updateLabel = UiKit::Child(update, "Label");
    UiKit::RectOf(updateLabel)->Stretch();
    auto* updateTxt = updateLabel->AddComponent<Text>();
    updateTxt->text = "Update available";  // in no language file
    updateTxt->fontSize = UiKit::kCaptionSize;
    updateTxt->fontStyle = FontStyle::Bold;
    updateTxt->color = UiKit::kText;
    updateTxt->alignment = TextAnchor::MiddleCenter;
    updateTxt->raycastTarget = false;
    // Starts hidden; updateButObj is the callback's handle for showing it.
    update->SetActive(false);
    callback->updateButObj = update;

    GameObject* highlight = UiKit::Child(tile, "HighLight");
    UiKit::RectOf(highlight)->Stretch();
    auto* ring = highlight->AddComponent<Image>();
    // The fill is clear and only the outline of 8 is drawn, so the tile stays readable under the
    // highlight.
    ring->color = Color::clear();
    ring->cornerRadius = UiKit::kCornerRadius;
    ring->outlineWidth = 8;
    ring->outlineColor = UiKit::kPrimary;
    // The highlight covers the whole tile and is created after the other children. If it took
    // pointer hits, it would swallow the taps meant for select, delete and update while shown.
    ring->raycastTarget = false;
    highlight->SetActive(false);
    callback->highLightObj = highlight;
    return tile;
}

}  // namespace

// Returns the controller it adds to `panel`. Call it once for a panel, since each call adds
// another controller and another set of widgets.
OfflineModelPanelUI* BuildOfflineModelPanel(GameObject* panel) {
    auto* ui = panel->AddComponent<OfflineModelPanelUI>();
    Ref<OfflineModelPanelUI> ref(ui);
    UiKit::HeaderBar header = UiKit::Header(panel, "Saved Procedures", "BackBut", "GearBut");
    header.back->onClick.AddListener([ref] {
        if (OfflineModelPanelUI* p = ref.get()) p->BackBut();
    });
    header.gear->onClick.AddListener([ref] {
        if (OfflineModelPanelUI* p = ref.get()) p->GearBut();
    });

    GameObject* body = UiKit::Body(panel);
    Text* guidance =
        UiKit::BodyText(body, "DescriptionTxt", "Guides you have downloaded work without a connection.");
    Text* none = UiKit::BodyText(body, "NoProductSavedTxt",
                                 "Nothing is saved yet. Models you download from the catalogue appear here.");
    none->color = UiKit::kTextSecondary;
    // The controller gets the text's whole object, not the Text component, so the message can be
    // switched on and off as a unit.
    ui->noProductSavedTxtObj = none->gameObject();

    UiKit::ScrollList list = UiKit::MakeScrollList(body, "ModelList");
    GameObject* content = list.content;
    // `content` is held as a plain pointer, unlike the panel. It lives under the same panel object
    // as the controller, so the factory must not be kept for use after that panel is destroyed.
    ui->tileFactory = [content, ref](int index) { return BuildTile(content, ref, index); };

    Button* open = UiKit::PrimaryButton(body, "ProceedBut", "Open", [ref] {
        if (OfflineModelPanelUI* p = ref.get()) p->ProceedBut();
    });

    auto* holder = panel->AddComponent<LanguageTextHolder>();
    // Bind is given only the text and no key, and this order differs from the order of creation:
    // the button label comes before the empty-list text. Keep it unless the built-in texts have
    // been checked against it.
    holder->Bind(header.title);
    holder->Bind(guidance);
    holder->Bind(UiKit::ButtonLabel(open));
    holder->Bind(none);
    holder->UseBuiltInTexts(LanguageEnum::SavedProcedures);
    ui->langHolderRef = holder;
    return ui;
}

// The entry refers to this very panel object, so call it with the controller that
// BuildOfflineModelPanel returned.
void AddPanelLoad(MainPanelLoads& loads, OfflineModelPanelUI* panel) {
    loads.Set(MainPanelEnum::OfflineModelPanel,
              LoadOf<OfflineModelPanelUI>(panel, &OfflineModelPanelUI::Load_ModelSelectionPanel));
}
