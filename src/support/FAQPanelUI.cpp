/*
 * Drives a scrolled column of collapsible sections. Opening or closing one only sets a flag on it;
 * LoadMenuBar then turns the flags into heights and positions. Text items are fitted before that
 * layout because the sections' heights are summed from them. LoadBar also remembers which section
 * to show, and the scrolling waits for WidthsKnown, when the heights are final.
 */
#include "support/FAQPanelUI.h"

#include "engine/GameObject.h"
#include "kit/MainPanelSwitcher.h"
#include "support/GearDropDown.h"
#include "support/NestedPanel.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"

namespace {

// Gives null for an empty reference, a missing game object or a missing GearDropDown, so callers
// need only one check.
GearDropDown* DropDownOf(const Ref<RectTransform>& bar) {
    RectTransform* r = bar.get();
    return r && r->gameObject() ? r->gameObject()->GetComponent<GearDropDown>() : nullptr;
}

}  // namespace

void FAQPanelUI::LoadBar(FAQBAREnum bar) {
    for (const auto& b : barList)
        if (GearDropDown* d = DropDownOf(b)) d->SetExpandStatus(false);
    const int position = FAQBarPosition(bar);
    if (position >= 0 && position < static_cast<int>(barList.size()))
        if (GearDropDown* d = DropDownOf(barList[static_cast<std::size_t>(position)]))
            d->SetExpandStatus(true);
    // Binding comes before FitItemsToText, so that the fitting measures the texts just bound.
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::FAQPanel);
    FitItemsToText();
    LoadMenuBar();
    // A position of -1 passes the comparison and stays -1, and one past the end becomes -1, so
    // RevealExpanded can index barList after testing only for a negative value.
    revealPending_ = position < static_cast<int>(barList.size()) ? position : -1;
}

void FAQPanelUI::ClickDropDown(int index) {
    if (index < 0 || index >= static_cast<int>(barList.size())) return;
    if (GearDropDown* d = DropDownOf(barList[static_cast<std::size_t>(index)])) d->ChangeExpandStatus();
    LoadMenuBar();
}

void FAQPanelUI::GearBut() {
    if (auto* pm = MainPanelSwitcher::Current()) pm->GearBut();
}

void FAQPanelUI::AssistantBut() {
    if (auto* pm = MainPanelSwitcher::Current()) pm->SwitchPanels(MainPanelEnum::FAQAssistantPanel);
}

bool FAQPanelUI::FitItemsToText() {
    bool changed = false;
    for (const auto& b : barList) {
        GearDropDown* d = DropDownOf(b);
        if (!d) continue;
        // The call stands left of the "||" so that it runs for each section; the other way round,
        // the first change would stop the later sections from being fitted.
        changed = d->FitTextItems() || changed;
        if (NestedPanel* nested = d->NestedList())
            for (const auto& nb : nested->barList)
                if (GearDropDown* n = DropDownOf(nb)) {
                    changed = n->FitTextItems() || changed;
                    // Brings the nested entry in line with its new item heights. The outer
                    // section's expandSize is not recomputed here but in LoadMenuBar, so a true
                    // result has to be followed by that call.
                    n->UpdateContentSize();
                    n->UpdateContentPosition();
                }
    }
    return changed;
}

void FAQPanelUI::WidthsKnown() {
    if (FitItemsToText()) LoadMenuBar();
    RevealExpanded();
}

void FAQPanelUI::RevealExpanded() {
    if (revealPending_ < 0) return;
    RectTransform* bar = barList[static_cast<std::size_t>(revealPending_)].get();
    RectTransform* content = scrollContent.get();
    ScrollRect* scroll = content ? content->GetComponentInParent<ScrollRect>() : nullptr;
    // Cleared even when the bar or the scroll view is missing, so a request is served once and a
    // later width change does not pull the user back to this section.
    revealPending_ = -1;
    // The page is as tall as its sections now, so an earlier scroll position past its new end
    // (a blank view) is corrected too.
    if (bar && scroll) scroll->ScrollToReveal(*bar);
}

void FAQPanelUI::LoadMenuBar() {
    float y = 0;
    for (const auto& b : barList) {
        RectTransform* r = b.get();
        GearDropDown* d = DropDownOf(b);
        if (!r) continue;
        // Positions run downwards as negative y. With spaceSize 30, sections 100 and 300 tall sit
        // at 0 and -130, and the content becomes 460 tall, the gap after the last one included.
        r->anchoredPosition = Vector2{r->anchoredPosition.x, -y};
        if (d) {
            d->UpdateContentSize();
            d->UpdateContentPosition();
            NestedPanel* nested = d->NestedList();
            if (nested) nested->LoadMenuBar();
            // Applies the expandSize computed above to the section's rectangle, so it has to come
            // after UpdateContentSize and before y is advanced by the section's height.
            d->LoadGearDrowDown();
            if (nested) {
                for (const auto& nb : nested->barList) {
                    if (GearDropDown* n = DropDownOf(nb)) {
                        n->UpdateContentSize();
                        n->UpdateContentPosition();
                    }
                }
            }
        }
        y += r->rect().height + spaceSize;
    }
    if (RectTransform* content = scrollContent.get())
        content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, y);
}
