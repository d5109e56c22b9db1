#pragma once

#include "core/Event.h"
#include "core/Object.h"
#include "ui/Selectable.h"
#include "ui/ToggleGroup.h"

// An on/off control. A left click flips it (while active and interactable); its check-mark
// `graphic` shows when on (faded to alpha 0 when off; its object stays active).
//
// In an active ToggleGroup, turning one toggle on turns the others off (they report false first,
// then this one reports true); turning the last one off is refused unless the group allows
// switching off, and a refused change reports nothing.
class Toggle : public Selectable, public IPointerClickHandler {
    FX_COMPONENT(Toggle)
public:
    Ref<Graphic> graphic;
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Sets the value and reports a change through onValueChanged.
    void SetIsOn(bool value) { Set(value, true); }
    void SetIsOnWithoutNotify(bool value) { Set(value, false); }

    ToggleGroup* group() const { return group_.get(); }
    // Moves the toggle to another group (or none), keeping both groups' lists right.
    void SetGroup(ToggleGroup* newGroup);

    void OnPointerClick(PointerEventData& eventData) override;
    // Flips it, as a click does.
    void Submit() override;

    template <class V>
    void Fields(V& v) {
        SelectableFields(v);
        v("isOn", isOn_);
        v("graphic", graphic);
        v("group", group_);
    }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

private:
    void Set(bool value, bool sendCallback);
    void PlayEffect();

    bool isOn_ = true;
    Ref<ToggleGroup> group_;
};
