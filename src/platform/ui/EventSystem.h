#pragma once

#include <string_view>
#include <vector>

#include "core/Math.h"
#include "core/Object.h"
#include "ui/EventInterfaces.h"

class GameObject;
class InputField;
class Selectable;
struct UIDrawItem;

// Delivers one pointer's input and the keyboard to the widgets of the loaded scenes.
//
// The front end (or the Driver) feeds it screen positions in pixels, origin bottom-left, y up.
// The most recently constructed live EventSystem is current(); input fields reach it to take
// the keyboard focus.
//
// Pointer rules:
//  - A raycast finds the topmost graphic under the point that is a raycast target, enabled, on
//    an active object, not in a CanvasGroup that lets rays through, inside its screen rect and
//    inside its clip rect (see UILayout::DrawList for the order).
//  - Pointer-down goes to the nearest IPointerDownHandler from the hit object up; a focused
//    input field loses focus (ending its edit) first when the press lands outside it. The
//    nearest IDragHandler from the hit up becomes the drag target and is told of a potential
//    drag.
//  - Moving the pointer, once it is pixelDragThreshold pixels from where it went down, begins
//    a drag on the drag target (begin-drag, then drag on every later move). A drag cancels the
//    click, and when the drag target is not the pressed object the pressed object gets its
//    pointer-up at once (a button under a finger that scrolls its list is released).
//  - Pointer-up goes to the pressed object; a click follows when no drag began and the nearest
//    IPointerClickHandler above the object under the pointer is the one found at pointer-down;
//    an active drag then ends (end-drag to the drag target).
//  - Scroll goes to the nearest IScrollHandler above the object under the pointer.
//  - Hover: a move with no button held finds the nearest IPointerEnterHandler above the object
//    under the pointer; when it changes, the old one is told the pointer left (exit) and the new
//    one that it came (enter). Presses and drags change no hover, so taps light nothing up.
//    PointerExit() is the pointer leaving the screen.
//  - Layout is computed before each press, release, hover move and scroll, so hits use current
//    rects.
//
// Keyboard rules (FocusNavigation says which controls are reachable and in what order):
//  - While an input field is being edited, keys go to it, except Tab, which ends the edit and
//    moves the focus on.
//  - Tab / Shift+Tab move the keyboard focus to the next / previous reachable control, scroll it
//    into view and make the focus visible (the front end draws the ring around it).
//  - Enter, and Space, act on the focused control (Selectable::Submit) while the focus is visible
//    and the control reachable.
//  - Otherwise a key bound by a ShortcutKey acts on its control (Escape on a back control).
//  - Otherwise Up, Down, PageUp, PageDown, Home, End and Space scroll (see FocusNavigation).
//  - A press of the pointer moves the focus to the control pressed (or none) and hides the ring.
class EventSystem {
public:
    EventSystem();
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem* current();

    float pixelDragThreshold = 10;

    void PointerDown(Vector2 screenPosition, PointerButton button = PointerButton::Left);
    void PointerMove(Vector2 screenPosition);
    void PointerUp(Vector2 screenPosition, PointerButton button = PointerButton::Left);
    // Wheel turns: `delta` y > 0 is the wheel turned away from the user (show what is above),
    // x > 0 a tilt to the right (show what is to the right).
    void Scroll(Vector2 screenPosition, Vector2 delta);
    // Typed text and keys go to the focused input field.
    void TextInput(std::string_view utf8);
    // True when the key did something.
    bool KeyDown(UIKey key, UIKeyModifiers modifiers = {});
    // The pointer left the screen: the hovered control is no longer hovered.
    void PointerExit();

    // The topmost hit, and every hit front to back. Uses the current rects; call
    // UILayout::Compute first when layout may be stale.
    RaycastResult Raycast(Vector2 screenPosition) const;
    std::vector<RaycastResult> RaycastAll(Vector2 screenPosition) const;
    // The topmost hit among draw items (UILayout::DrawList), by the same rules.
    static RaycastResult RaycastAmong(const std::vector<UIDrawItem>& items, Vector2 screenPosition);

    InputField* focusedInputField() const { return focused_.get(); }
    // Moves the keyboard focus; the field that had it ends its edit.
    void SetFocus(InputField* field);

    // The control with the keyboard focus (or null), and whether its ring shows.
    Selectable* selected() const { return selected_.get(); }
    bool focusVisible() const { return focusVisible_ && selected_.get() != nullptr; }
    void SetSelected(Selectable* control, bool visible);
    // The object the pointer hovers over (the nearest enter handler), or null.
    GameObject* hoveredObject() const { return hovered_.get(); }

    bool isPointerDown() const { return pressed_; }
    bool isDragging() const { return data_.dragging; }
    GameObject* pressedObject() const { return press_.get(); }
    GameObject* dragObject() const { return drag_.get(); }
    // The object whose click handlers ran last, and how many clicks have been delivered.
    GameObject* lastClicked() const { return lastClicked_.get(); }
    int clickCount() const { return clickCount_; }
    const PointerEventData& pointerData() const { return data_; }

private:
    void Refresh(PointerEventData& d);
    void Release();
    void UpdateHover(GameObject* hit);
    bool Navigate(UIKey key, UIKeyModifiers modifiers);

    PointerEventData data_;
    bool pressed_ = false;
    Ref<GameObject> press_, rawPress_, clickTarget_, drag_, lastClicked_;
    Ref<InputField> focused_;
    Ref<Selectable> selected_;
    bool focusVisible_ = false;
    Ref<GameObject> hovered_;
    int clickCount_ = 0;
    EventSystem* previous_ = nullptr;
};
