/*
 * Stacks the sections of a list that sits inside another section, then has the enclosing section
 * recompute its size. A click flips one flag and repeats the whole layout.
 */
#include "support/NestedPanel.h"

#include "engine/GameObject.h"
#include "support/GearDropDown.h"

namespace {
GearDropDown* DropDownOf(const Ref<RectTransform>& bar) {
    RectTransform* r = bar.get();
    return r && r->gameObject() ? r->gameObject()->GetComponent<GearDropDown>() : nullptr;
}
}  // namespace

void NestedPanel::LoadMenuBar() {
    float y = 0;
    for (const auto& bar : barList) {
        RectTransform* r = bar.get();
        if (!r) continue;
        r->anchoredPosition = Vector2{r->anchoredPosition.x, -y};
        if (GearDropDown* d = DropDownOf(bar)) d->LoadGearDrowDown();
        // No spacing is added: heights of 100 and 300 give positions 0 and -100 and a content
        // height of 400.
        y += r->rect().height;
    }
    if (RectTransform* content = scrollContent.get())
        content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, y);
    if (GearDropDown* parent = parentDropDownRef.get()) {
        // Updates the parent's stored expandSize; its visible height follows at its next
        // LoadGearDrowDown. Neither call leads back into this list, so there is no recursion.
        parent->UpdateContentSize();
        parent->UpdateContentPosition();
    }
}

void NestedPanel::ClickDropDown(int index) {
    if (index < 0 || index >= static_cast<int>(barList.size())) return;
    if (GearDropDown* d = DropDownOf(barList[static_cast<std::size_t>(index)])) d->ChangeExpandStatus();
    LoadMenuBar();
}
