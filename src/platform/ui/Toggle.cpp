/*
 * Keeps an on/off value, its check mark and its group's member list in step. Clicks and Submit end
 * in Set, which asks the group's rules first, then stores the value, fades the graphic and
 * reports. Enabling joins the group and disabling leaves it.
 */
#include "ui/Toggle.h"

#include "ui/ToggleGroup.h"

void Toggle::SetGroup(ToggleGroup* newGroup) {
    if (ToggleGroup* old = group_.get(); old && old != newGroup) old->UnregisterToggle(this);
    group_ = newGroup;
    if (newGroup && IsActive()) {
        newGroup->RegisterToggle(this);
        if (isOn_ && newGroup->isActiveAndEnabled()) newGroup->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group_.get()) g->RegisterToggle(this);
    // Fields can fill in isOn_ without going through Set, so the graphic is matched to it here.
    PlayEffect();
}

void Toggle::OnDisable() {
    if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
    Selectable::OnDisable();
}

void Toggle::Start() {
    PlayEffect();
}

void Toggle::Set(bool value, bool sendCallback) {
    if (isOn_ == value) return;
    ToggleGroup* g = group_.get();
    bool grouped = g && g->isActiveAndEnabled() && IsActive();
    if (grouped && !g->Contains(this)) g->RegisterToggle(this);
    if (grouped && !value && !g->allowSwitchOff) {
        // The last toggle on in a group that must keep one on stays on.
        bool anotherOn = false;
        for (Toggle* t : g->toggles())
            if (t != this && t->isOn()) anotherOn = true;
        if (!anotherOn) return;
    }
    // Stored before the group is told, so that a member being switched off through Set finds this
    // one on and is not refused.
    isOn_ = value;
    if (grouped && isOn_) g->NotifyToggleOn(this, sendCallback);
    PlayEffect();
    if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect() {
    if (Graphic* g = graphic.get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    Submit();
}

void Toggle::Submit() {
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}
