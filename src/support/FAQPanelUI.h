#pragma once

#include <vector>

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"
#include "support/FAQBAREnum.h"
#include "ui/LayoutUtility.h"
#include "ui/RectTransform.h"

// The help page: expandable sections (feedback, assistance, how-to entries, questions and
// answers) in a scrolled column, 30 apart.
class FAQPanelUI : public Behaviour, public ILayoutWidthFollower {
    FX_COMPONENT(FAQPanelUI)
public:
    std::vector<Ref<RectTransform>> barList;
    Ref<RectTransform> scrollContent;
    float spaceSize = 30;
    Ref<LanguageTextHolder> langHolderRef;

    // Collapses every section, expands the one `bar` names (none for a value outside the
    // enumeration), binds the texts of the FAQPanel block and lays the page out; once laid out at
    // its width the page is scrolled to show the expanded section (from its top when it is taller
    // than the view), wherever it was scrolled to before.
    void LoadBar(FAQBAREnum bar);
    // Inverts section `index`'s expanded state and lays the page out.
    void ClickDropDown(int index);
    void GearBut();
    void AssistantBut();
    // Places the sections top to bottom, recomputes their heights and content placement (nested
    // lists included), applies their states and sizes the scrolled content.
    void LoadMenuBar();
    // Refits the text items at their final widths and lays the page out again when a height
    // changed; then brings a section LoadBar expanded into view.
    void WidthsKnown() override;

    template <class V>
    void Fields(V& v) {
        v("barList", barList);
        v("scrollContent", scrollContent);
        v("spaceSize", spaceSize);
        v("langHolderRef", langHolderRef);
    }

private:
    // Content items that show text take the height their text needs at the current width, so a
    // longer translation is never cut off. True when a height changed.
    bool FitItemsToText();
    void RevealExpanded();

    // The section LoadBar expanded, to be scrolled into view at the next layout (-1: none).
    int revealPending_ = -1;
};
