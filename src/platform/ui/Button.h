#pragma once

#include "core/Event.h"
#include "ui/Selectable.h"

// A push button: a left click on it runs onClick while it is active and interactable.
class Button : public Selectable, public IPointerClickHandler {
    FX_COMPONENT(Button)
public:
    Event<> onClick;

    void OnPointerClick(PointerEventData& eventData) override;
    // What a click does, without the pointer (the script mode's "press"); does nothing when the
    // button is inactive or not interactable.
    void Press();
    void Submit() override { Press(); }

    template <class V>
    void Fields(V& v) {
        SelectableFields(v);
    }
};
