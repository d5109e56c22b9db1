/*
 * Turns pointer, wheel, text and key input into calls on the handlers of the widgets concerned. A
 * press fixes which objects get the later up, click and drag events; moves then feed a drag, or
 * the hover when nothing is pressed, and Release delivers the ending and clears the press. All of
 * this shares data_, the pointer state handed to handlers, while the objects themselves are kept
 * in Refs because a handler may destroy them. Text goes to the focused field; keys go there too,
 * except Tab, and otherwise drive navigation.
 */
#include "ui/EventSystem.h"

#include "engine/GameObject.h"
#include "ui/FocusNavigation.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/ScrollRect.h"
#include "ui/Selectable.h"
#include "ui/ShortcutKey.h"
#include "ui/UILayout.h"

namespace {
EventSystem* g_current = nullptr;

// A null object is within nothing, so a press on empty space counts as outside the focused field.
bool IsWithin(GameObject* go, GameObject* ancestor) {
    for (GameObject* g = go; g; g = g->parent())
        if (g == ancestor) return true;
    return false;
}
}  // namespace

// Each new instance becomes the current one and remembers the one before it, which the destructor
// puts back.
EventSystem::EventSystem() : previous_(g_current) {
    g_current = this;
}

EventSystem::~EventSystem() {
    if (g_current == this) g_current = previous_;
}

EventSystem* EventSystem::current() {
    return g_current;
}

namespace {
// The graphic's own Raycast is asked last, only for points inside both its rect and its clip, if
// it has one.
bool Hits(const UIDrawItem& item, Vector2 p) {
    Graphic* g = item.graphic;
    if (!g->raycastTarget || !item.blocksRaycasts) return false;
    if (!item.screenRect.Contains(p)) return false;
    if (item.clip && !item.clip->Contains(p)) return false;
    return g->Raycast(p);
}
}  // namespace

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 p) const {
    std::vector<RaycastResult> out;
    auto items = UILayout::DrawList();
    // The list is in draw order, so walking it backwards puts the topmost hit first.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (Hits(*it, p))
            out.push_back({it->graphic->gameObject(), it->graphic, p, it->sortingOrder, it->depth});
    return out;
}

// Stops at the first hit from the top, using a draw list the caller already has.
RaycastResult EventSystem::RaycastAmong(const std::vector<UIDrawItem>& items, Vector2 p) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (Hits(*it, p)) return {it->graphic->gameObject(), it->graphic, p, it->sortingOrder, it->depth};
    return {};
}

RaycastResult EventSystem::Raycast(Vector2 p) const {
    auto all = RaycastAll(p);
    return all.empty() ? RaycastResult{} : all.front();
}

void EventSystem::SetFocus(InputField* field) {
    InputField* old = focused_.get();
    if (old == field) return;
    // Recorded before the fields are told, so a nested call for the same field returns at the test
    // above.
    focused_ = field;
    if (old) old->DeactivateInputField();
    if (field && !field->isFocused()) field->ActivateInputField();
}

void EventSystem::PointerDown(Vector2 pos, PointerButton button) {
    // A press without a release (a lost pointer-up) ends without a click first.
    if (pressed_) {
        // Without eligibility and without a hit, Release still sends the pointer-up and the end of
        // a drag, but no click.
        data_.eligibleForClick = false;
        data_.pointerCurrentRaycast = {};
        Release();
    }
    UILayout::Compute();
    // A fresh state drops the previous press, including a drag threshold that a handler had
    // switched off.
    data_ = {};
    data_.position = pos;
    data_.pressPosition = pos;
    data_.button = button;
    data_.pointerCurrentRaycast = Raycast(pos);
    data_.pointerPressRaycast = data_.pointerCurrentRaycast;
    // Ending an edit below can run handlers that destroy or hide the hit object, so it is held in
    // a Ref and tested again afterwards.
    Ref<GameObject> hit(data_.pointerCurrentRaycast.gameObject);

    // A press elsewhere ends the edit of the focused field.
    if (InputField* f = focused_.get(); f && !IsWithin(hit.get(), f->gameObject())) SetFocus(nullptr);
    if (hit.get() && !hit->activeInHierarchy()) hit.reset();
    // The pointer takes the focus to what it pressed; the ring is for keyboard users.
    selected_ = hit.get() ? hit->GetComponentInParent<Selectable>() : nullptr;
    // Hides the ring only; Tab still continues from selected_.
    focusVisible_ = false;

    pressed_ = true;
    data_.eligibleForClick = true;
    rawPress_ = hit.get();
    data_.rawPointerPress = hit.get();
    GameObject* press = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
        hit.get(), [this](IPointerDownHandler& h) { h.OnPointerDown(data_); });
    // With no pointer-down handler, the object that would take the click stands in as the pressed
    // one and receives the pointer-up.
    if (!press) press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit.get());
    press_ = press;
    data_.pointerPress = press;
    // Looked up after the pointer-down handlers have run, so changes they made to the tree count.
    // The drag target may be another object, for example a draggable container around a button.
    clickTarget_ = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit.get());
    drag_ = ExecuteEvents::GetEventHandler<IDragHandler>(hit.get());
    data_.pointerDrag = drag_.get();
    if (GameObject* d = drag_.get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            d, [this](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data_); });
}

// Copies the Refs into the raw pointers that handlers see, so an object destroyed since the last
// event shows up as null.
void EventSystem::Refresh(PointerEventData& d) {
    d.pointerPress = press_.get();
    d.rawPointerPress = rawPress_.get();
    d.pointerDrag = drag_.get();
}

void EventSystem::PointerMove(Vector2 pos) {
    data_.delta = pos - data_.position;
    data_.position = pos;
    if (!pressed_) {
        // Only a pointer moved with no button held hovers: taps and drags light nothing up.
        UILayout::Compute();
        UpdateHover(Raycast(pos).gameObject);
        return;
    }
    GameObject* drag = drag_.get();
    // With nothing to drag, the press stays eligible for a click however far the pointer moves.
    if (!drag) return;
    Refresh(data_);
    if (!data_.dragging) {
        // The distance is measured from the press, not from the last move. With a threshold of 10,
        // an offset of (6, 8) is exactly 10 long and starts the drag.
        bool beyond = !data_.useDragThreshold || (pos - data_.pressPosition).Length() >= pixelDragThreshold;
        if (!beyond) return;
        ExecuteEvents::Execute<IBeginDragHandler>(drag,
                                                  [this](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
        data_.dragging = true;
        // Once a drag has begun, the release no longer clicks.
        data_.eligibleForClick = false;
        // A pressed object other than the dragged one gets its pointer-up now and is forgotten, so
        // Release does not send it a second one.
        if (GameObject* press = press_.get(); press && press != drag_.get()) {
            ExecuteEvents::Execute<IPointerUpHandler>(press,
                                                      [this](IPointerUpHandler& h) { h.OnPointerUp(data_); });
            press_.reset();
            data_.pointerPress = nullptr;
        }
    }
    // The move that begins a drag also delivers its first OnDrag. The target is read again because
    // a begin handler may have destroyed it.
    if (GameObject* d = drag_.get())
        ExecuteEvents::Execute<IDragHandler>(d, [this](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::PointerUp(Vector2 pos, PointerButton button) {
    if (!pressed_) return;
    // A release at a new position counts as a move first, so it can still start or extend a drag.
    if (pos.x != data_.position.x || pos.y != data_.position.y) PointerMove(pos);
    UILayout::Compute();
    data_.button = button;
    data_.position = pos;
    data_.pointerCurrentRaycast = Raycast(pos);
    Refresh(data_);
    Release();
}

void EventSystem::Release() {
    GameObject* hit = data_.pointerCurrentRaycast.gameObject;
    // Taken before OnPointerUp runs, which may destroy the hit object; the click lookup then finds
    // null and no click follows.
    Ref<GameObject> hitRef(hit);
    if (GameObject* press = press_.get())
        ExecuteEvents::Execute<IPointerUpHandler>(press,
                                                  [this](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    GameObject* upClick = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hitRef.get());
    // Press and release must lead to the same click handler, not to the same graphic: pressing a
    // button's label and releasing on its icon still clicks.
    if (data_.eligibleForClick && clickTarget_.get() && upClick == clickTarget_.get()) {
        // Recorded before the handlers run, so a click counts even if they destroy the object.
        // Driver::Click relies on this.
        lastClicked_ = upClick;
        ++clickCount_;
        ExecuteEvents::Execute<IPointerClickHandler>(
            upClick, [this](IPointerClickHandler& h) { h.OnPointerClick(data_); });
    }
    if (data_.dragging)
        if (GameObject* d = drag_.get())
            ExecuteEvents::Execute<IEndDragHandler>(d, [this](IEndDragHandler& h) { h.OnEndDrag(data_); });
    pressed_ = false;
    data_.dragging = false;
    data_.eligibleForClick = false;
    press_.reset();
    rawPress_.reset();
    clickTarget_.reset();
    drag_.reset();
}

void EventSystem::UpdateHover(GameObject* hit) {
    GameObject* now = ExecuteEvents::GetEventHandler<IPointerEnterHandler>(hit);
    GameObject* before = hovered_.get();
    // A hidden object gets no exit event.
    if (before && !before->activeInHierarchy()) before = nullptr;
    if (now == before) {
        // Hidden and shown again under a still pointer, a control has forgotten its hover.
        if (auto* s = now ? now->GetComponent<Selectable>() : nullptr; !s || s->isPointerInside()) return;
        // Sends a new enter without an exit before it.
        before = nullptr;
    }
    hovered_ = now;
    // Handlers get a copy, so their changes do not reach the state of the press.
    PointerEventData d = data_;
    if (before)
        ExecuteEvents::Execute<IPointerExitHandler>(before,
                                                    [&d](IPointerExitHandler& h) { h.OnPointerExit(d); });
    // Read again, since an exit handler may have destroyed the newly hovered object.
    if (GameObject* entered = hovered_.get())
        ExecuteEvents::Execute<IPointerEnterHandler>(entered,
                                                     [&d](IPointerEnterHandler& h) { h.OnPointerEnter(d); });
}

void EventSystem::PointerExit() {
    UpdateHover(nullptr);
}

void EventSystem::SetSelected(Selectable* control, bool visible) {
    selected_ = control;
    focusVisible_ = visible && control;
}

void EventSystem::Scroll(Vector2 pos, Vector2 delta) {
    UILayout::Compute();
    // Works on a copy, so turning the wheel during a press leaves that press untouched.
    PointerEventData d = data_;
    d.position = pos;
    d.scrollDelta = delta;
    d.pointerCurrentRaycast = Raycast(pos);
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(d.pointerCurrentRaycast.gameObject,
                                                    [&d](IScrollHandler& h) { h.OnScroll(d); });
}

void EventSystem::TextInput(std::string_view utf8) {
    if (InputField* f = focused_.get()) f->ProcessText(utf8);
}

bool EventSystem::KeyDown(UIKey key, UIKeyModifiers modifiers) {
    if (InputField* f = focused_.get()) {
        if (key != UIKey::Tab) {
            // The field takes each key other than Tab, and the key counts as used whatever the
            // field does with it.
            f->ProcessKey(key);
            return true;
        }
        // Selecting the field before its edit ends lets Tab move on from it.
        selected_ = f;
        SetFocus(nullptr);
    }
    return Navigate(key, modifiers);
}

bool EventSystem::Navigate(UIKey key, UIKeyModifiers modifiers) {
    if (key == UIKey::Tab) {
        Selectable* next = FocusNavigation::Next(selected_.get(), modifiers.shift);
        // When there is no next control, this clears the selection and the ring.
        SetSelected(next, true);
        if (next) FocusNavigation::Reveal(*next);
        return next != nullptr;
    }
    // Only a visible ring lets Return or Space submit, so a control selected by a pointer press is
    // not triggered by them.
    Selectable* focus = focusVisible() ? selected_.get() : nullptr;
    if (focus && !FocusNavigation::IsReachable(*focus)) focus = nullptr;
    if (focus && (key == UIKey::Return || key == UIKey::KeypadEnter || key == UIKey::Space)) {
        FocusNavigation::Reveal(*focus);
        focus->Submit();
        return true;
    }
    // Comes after the submit case, so a focused control takes Return before any shortcut bound to
    // it. Scrolling is tried last.
    if (ShortcutKey* target = FocusNavigation::ShortcutTarget(key)) {
        target->Press();
        return true;
    }
    if (ScrollRect* scroll = FocusNavigation::ScrollTarget(focus))
        return FocusNavigation::ScrollByKey(*scroll, key);
    return false;
}
