#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "localisation/LanguageTextHolder.h"
#include "ui/Button.h"
#include "ui/LayoutUtility.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

// The preferences menu: expandable sections 30 apart, then the terms-of-use and privacy-policy
// links. Section heights and content placement are those computed when the sections were made.
// The data section also tells how much room downloaded models take, with a way to remove them all.
class MenuBarPanel : public Behaviour, public ILayoutWidthFollower {
    FX_COMPONENT(MenuBarPanel)
public:
    std::vector<Ref<RectTransform>> barList;
    Ref<RectTransform> scrollContent;
    Ref<LanguageTextHolder> langHolderRef;
    float spaceSize = 30;
    // Opens the terms of use from the menu (the app's terms panel, wired by the scene's builder).
    std::function<void()> onTermsAndConditions;
    // The data section's line about downloaded models, and its remove-all control.
    Ref<Text> storageTxt;
    Ref<Button> removeAllDownloadsBut;

    void LoadUI();
    void ClickDropDown(int index);
    // Collapses every section (no layout).
    void Reset();
    void LoadMenuBar();
    // Makes the sections' text items as tall as their text at the current width (and the
    // sections around them); true when a height changed.
    bool FitItemsToText();
    // Refits at the final widths of each layout pass and restacks the sections on a change.
    void WidthsKnown() override;
    // Tells the room downloaded models take now; the remove-all control answers only when there is
    // something to remove.
    void ShowStorage();
    // Asks before removing every downloaded model and saved procedure.
    void RemoveAllDownloadsBut();
    void RemoveAllDownloadsOk();
    void BackBut();
    void TermsAndConditionBut();
    void PrivacyPolicyBut();

    template <class V>
    void Fields(V& v) {
        v("barList", barList);
        v("scrollContent", scrollContent);
        v("langHolderRef", langHolderRef);
        v("spaceSize", spaceSize);
        v("storageTxt", storageTxt);
        v("removeAllDownloadsBut", removeAllDownloadsBut);
    }
};
