#pragma once

#include "core/Event.h"
#include "engine/Component.h"
#include "ui/EventInterfaces.h"

// Lets a key act on its object without the keyboard focus: on the control of the same object as
// Enter would (a button is clicked; Escape on a header's back control or a pop-up's closing
// button, the arrow keys on a screen's Back and Next), or, on an object without a control (a
// panel with no back control of its own), by running onPressed.
//
// The key reaches it only while the pointer could (FocusNavigation): shown, interactable and not
// covered, so a pop-up over a panel takes the panel's keys. Among several objects bound to the
// same key, the one drawn on top wins.
class ShortcutKey : public Behaviour {
    FX_COMPONENT(ShortcutKey)
public:
    UIKey key = UIKey::Escape;
    // Runs when the key acts on an object that has no control.
    Event<> onPressed;

    // What the key does: Submit on the object's control, else onPressed.
    void Press();

    template <class V>
    void Fields(V& v) {
        v("key", key);
    }
};
