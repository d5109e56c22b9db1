/*
 * Submits the control on the same object, or raises onPressed when there is none.
 */
#include "ui/ShortcutKey.h"

#include "engine/GameObject.h"
#include "ui/Selectable.h"

void ShortcutKey::Press() {
    if (!isActiveAndEnabled()) return;
    if (auto* control = GetComponent<Selectable>()) {
        control->Submit();
        return;
    }
    onPressed.Invoke();
}
