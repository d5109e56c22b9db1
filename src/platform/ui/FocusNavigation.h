#pragma once

#include <vector>

#include "core/Math.h"
#include "ui/EventInterfaces.h"

class ScrollRect;
class Selectable;
class ShortcutKey;
struct UIDrawItem;

// Which controls the keyboard reaches, in what order, and what the navigation keys act on.
//
// Rules:
//  - A control is reachable when it is active and enabled, interactable, under a drawing canvas,
//    has a non-empty rect, and the pointer would reach it: the topmost raycast hit at the centre
//    of the part of it that is on screen and inside its clip is the control or one of its
//    children. Covered controls (the panel under a pop-up) are not reachable.
//  - A control scrolled out of its scroll view is reachable when the scroll view itself is (the
//    hit at the centre of its view is inside the scroll view): focusing it scrolls it into view.
//  - Tab order is reading order: from the top of the screen down, and left to right along a row
//    (tops within a few pixels), by the control's rect; controls in a scroll view all take the
//    place of the view and among themselves keep hierarchy order (the list's order), so a list
//    is walked through whole, however far it is scrolled.
//  - Next() from a control that is not reachable (or none) goes to the first reachable control
//    (the last, backwards); past the end it wraps round.
//  - A shortcut key goes to the object with a ShortcutKey of that key that is reachable (its
//    control by the rules above; an object without a control when the hit at the centre of its
//    visible part is inside it) and whose hit lies on top of the others' (a pop-up's button before
//    the panel's).
//  - The scroll keys act on the scroll view around the focused control, else on the reachable
//    scroll view with the largest visible area.
class FocusNavigation {
public:
    // The reachable controls, in Tab order.
    static std::vector<Selectable*> Reachable();
    static bool IsReachable(const Selectable& control);
    // The control Tab (or Shift+Tab) moves to from `from`; null when none is reachable.
    static Selectable* Next(const Selectable* from, bool backwards);
    // What a shortcut key acts on, or null.
    static ShortcutKey* ShortcutTarget(UIKey key);
    // The scroll view the scroll keys move, or null.
    static ScrollRect* ScrollTarget(const Selectable* focused);
    // Scrolls the enclosing scroll views, innermost first, to bring the control into view.
    static void Reveal(Selectable& control);
    // Up, Down, PageUp, PageDown, Home, End and Space (a page down) on a scroll view. True when
    // the key is one of them.
    static bool ScrollByKey(ScrollRect& scroll, UIKey key);
};
