/*
 * Runs a preferences menu of collapsible rows and the storage entry that reports and deletes
 * downloaded models. A tapped row flips its flag, and LoadMenuBar restacks the column from the
 * resulting heights. Deleting passes through a question to RemoveAllDownloadsOk, after which the
 * storage entry is refreshed from the store.
 */
#include "support/MenuBarPanel.h"

#include "content/PackageSpace.h"
#include "core/Debug.h"
#include "device/Device.h"
#include "engine/GameObject.h"
#include "kit/UiKit.h"
#include "localisation/NotificationUIManager.h"
#include "support/GearDropDown.h"
#include "support/SupportSettings.h"
#include "support/UnderLineTextButton.h"

namespace {
GearDropDown* DropDownOf(const Ref<RectTransform>& bar) {
    RectTransform* r = bar.get();
    return r && r->gameObject() ? r->gameObject()->GetComponent<GearDropDown>() : nullptr;
}
}  // namespace

void MenuBarPanel::LoadUI() {
    if (LanguageTextHolder* holder = langHolderRef.get()) holder->LoadData(LanguageEnum::Preferences);
    ShowStorage();
}

void MenuBarPanel::ShowStorage() {
    // One reading decides the text, the button and its label colour, so they cannot disagree. Zero
    // bytes gives the "No models" text and a disabled button.
    const std::uint64_t bytes = PackageSpace::StoreBytes();
    if (Text* t = storageTxt.get())
        t->text = bytes == 0 ? std::string("No models are downloaded on this device.")
                             : "Downloaded models use " + PackageSpace::Format(bytes) + " on this device.";
    if (Button* remove = removeAllDownloadsBut.get()) {
        remove->interactable = bytes > 0;
        if (Text* label = UiKit::ButtonLabel(remove))
            label->color = bytes > 0 ? UiKit::kPrimary : UiKit::kTextSecondary;
    }
}

void MenuBarPanel::RemoveAllDownloadsBut() {
    // The answer may come after the menu is gone; the Ref then yields null and nothing is removed.
    Ref<MenuBarPanel> self(this);
    // The size is read again here, so the question states the current amount rather than the one
    // last shown in the menu.
    NotificationUIManager::RaiseProblem(
        "MenuBarPanel", "Remove All Downloads",
        "Remove every downloaded model (" + PackageSpace::Format(PackageSpace::StoreBytes()) +
            ")? Saved Procedures will be empty until you download models again.",
        "Remove",
        [self] {
            if (MenuBarPanel* p = self.get()) p->RemoveAllDownloadsOk();
        },
        "Cancel", [] {});
}

void MenuBarPanel::RemoveAllDownloadsOk() {
    auto removed = PackageSpace::RemoveAll();
    if (!removed) {
        Debug::LogError("Preferences: not every downloaded model could be removed: " + removed.ErrorText());
        NotificationUIManager::RaiseProblem(
            "MenuBarPanel", "Remove All Downloads",
            "Some downloaded models could not be removed: " + removed.ErrorText(), "Ok", [] {});
    }
    // Runs after a failure too, since some models may have been removed and the total has then
    // changed.
    ShowStorage();
}

void MenuBarPanel::ClickDropDown(int index) {
    if (index < 0 || index >= static_cast<int>(barList.size())) return;
    if (GearDropDown* d = DropDownOf(barList[static_cast<std::size_t>(index)])) d->ChangeExpandStatus();
    LoadMenuBar();
}

void MenuBarPanel::Reset() {
    // Only the flags change; the rows keep their look until LoadMenuBar runs.
    for (const auto& b : barList)
        if (GearDropDown* d = DropDownOf(b)) d->SetExpandStatus(false);
}

void MenuBarPanel::LoadMenuBar() {
    float y = 0;
    for (const auto& b : barList) {
        RectTransform* r = b.get();
        if (!r) continue;
        r->anchoredPosition = Vector2{r->anchoredPosition.x, -y};
        // Resizes the row to its expanded or resting height, so it must come before y is advanced.
        // Unlike the help page's layout, this one does not recompute expandSize; it relies on the
        // value from the row's Awake or from FitItemsToText.
        if (GearDropDown* d = DropDownOf(b)) d->LoadGearDrowDown();
        // With spaceSize 10, rows 100 and 250 tall sit at 0 and -110, and the content becomes 370
        // tall.
        y += r->rect().height + spaceSize;
    }
    if (RectTransform* content = scrollContent.get())
        content->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, y);
}

bool MenuBarPanel::FitItemsToText() {
    bool changed = false;
    for (const auto& b : barList)
        if (GearDropDown* d = DropDownOf(b); d && d->FitTextItems()) {
            // Needed only for rows whose items changed. Without it LoadMenuBar would apply the old
            // expandSize and the longer text would not fit.
            d->UpdateContentSize();
            d->UpdateContentPosition();
            changed = true;
        }
    return changed;
}

void MenuBarPanel::WidthsKnown() {
    if (FitItemsToText()) LoadMenuBar();
}

void MenuBarPanel::BackBut() {
    gameObject()->SetActive(false);
}

void MenuBarPanel::TermsAndConditionBut() {
    // The menu closes whether or not a callback is set, and before the callback runs.
    gameObject()->SetActive(false);
    if (onTermsAndConditions) onTermsAndConditions();
}

void MenuBarPanel::PrivacyPolicyBut() {
    // The menu stays active here, unlike in TermsAndConditionBut.
    UnderLineTextButton::OpenLink(SupportSettings::PrivacyPolicyUrl());
}
