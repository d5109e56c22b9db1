/*
 * Works out and applies the geometry of one collapsible section. Changing isExpanded shows nothing
 * by itself; LoadGearDrowDown applies it, using the expandSize that UpdateContentSize left behind.
 * After an item changes height, UpdateContentSize and UpdateContentPosition must therefore run
 * before LoadGearDrowDown. The item heights come from contentsRect, which FitTextItems can adjust
 * beforehand.
 */
#include "support/GearDropDown.h"

#include "engine/GameObject.h"
#include "support/NestedPanel.h"
#include "ui/Text.h"

namespace {
constexpr float kEdge = 30;       // before the first item and after the last
constexpr float kBelowHead = 15;  // between the header text and the content area
}  // namespace

void GearDropDown::Awake() {
    // Read before LoadGearDrowDown ever resizes this rectangle: taken from an expanded section,
    // defaultSize would be too tall and the section could not shrink back. Without a rect the
    // configured value stays.
    if (RectTransform* r = rect.get()) defaultSize = r->rect().height;
    Refresh_NestedDropDown();
    UpdateContentSize();
    UpdateContentPosition();
}

NestedPanel* GearDropDown::NestedList() const {
    RectTransform* content = contentRect.get();
    if (!content || !content->gameObject()) return nullptr;
    return content->gameObject()->GetComponentInChildren<NestedPanel>(true);
}

float GearDropDown::Height() const {
    RectTransform* r = rect.get();
    return r ? r->rect().height : 0.0f;
}

void GearDropDown::Refresh_NestedDropDown() {
    if (NestedPanel* nested = NestedList()) nested->LoadMenuBar();
}

bool GearDropDown::FitTextItems() {
    bool changed = false;
    for (const auto& item : contentsRect) {
        RectTransform* r = item.get();
        Text* text = r && r->gameObject() ? r->gameObject()->GetComponent<Text>() : nullptr;
        if (!text) continue;
        const float height = text->GetPreferredHeight();
        // Items already at the right height are skipped, so true means a real change and callers
        // can avoid a needless layout.
        if (r->rect().height == height) continue;
        r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, height);
        changed = true;
    }
    return changed;
}

void GearDropDown::UpdateContentSize() {
    if (contentsRect.empty()) {
        // This method runs again on later layouts. The flag keeps a configured 300 at 330 instead
        // of letting it grow by 30 each time.
        if (!emptyPaddingAdded_) {
            expandSize += kEdge;
            emptyPaddingAdded_ = true;
        }
        return;
    }
    float sum = 0;
    for (const auto& item : contentsRect)
        if (RectTransform* r = item.get()) sum += r->rect().height + spaceSize;
    // Computed afresh, so repeated calls agree. With defaultSize 100, spaceSize 60 and items 40
    // and 50 tall, sum is 210 and the result 340.
    expandSize = defaultSize + sum + kEdge;
}

void GearDropDown::UpdateContentPosition() {
    RectTransform* content = contentRect.get();
    if (!content) return;
    const float headHeight = headTxtRect ? headTxtRect->rect().height : 0.0f;
    // A header text 50 tall puts the content area's top offset at -65.
    content->SetOffsetMax(Vector2{0, -kBelowHead - headHeight});
    // The same two items land at -30 and -130, and y ends at 240, the content area's height. Empty
    // references take no space.
    float y = kEdge;
    for (const auto& item : contentsRect) {
        RectTransform* r = item.get();
        if (!r) continue;
        r->anchoredPosition = Vector2{r->anchoredPosition.x, -y};
        y += r->rect().height + spaceSize;
    }
    content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, y);
}

void GearDropDown::LoadGearDrowDown() {
    if (RectTransform* content = contentRect.get()) content->gameObject()->SetActive(isExpanded);
    for (const auto& item : contentsRect)
        if (RectTransform* r = item.get()) r->gameObject()->SetActive(isExpanded);
    if (RectTransform* arrow = arrowRect.get()) {
        Vector3 s = arrow->gameObject()->transform().localScale;
        // Sets the sign outright instead of negating the current scale, so running this twice in
        // the same state does not turn the arrow back.
        arrow->gameObject()->transform().localScale = Vector3{s.x, isExpanded ? -1.0f : 1.0f, s.z};
        // Text is never drawn mirrored: a glyph inside the arrow is kept upright (its own scale
        // undoes the flip) and shows the turned arrow itself.
        for (const auto& child : arrow->gameObject()->children()) {
            Text* glyph = child->GetComponent<Text>();
            if (!glyph) continue;
            Vector3 g = child->transform().localScale;
            child->transform().localScale = Vector3{g.x, isExpanded ? -1.0f : 1.0f, g.z};
            glyph->text = isExpanded ? "\u25B2" : "\u25BC";  // ▲ / ▼
        }
    }
    // This is the height a surrounding list reads when it places the next section.
    if (RectTransform* r = rect.get())
        r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, isExpanded ? expandSize : defaultSize);
}
