#pragma once

#include <vector>

#include "core/Math.h"
#include "core/Object.h"
#include "engine/Component.h"
#include "engine/GameObject.h"

class Graphic;

enum class PointerButton { Left, Right, Middle };

// Keys the widgets react to (text entry, keyboard focus, scrolling and shortcut keys); the front
// end maps its key codes onto these.
enum class UIKey {
    Backspace,
    Delete,
    Return,
    KeypadEnter,
    Escape,
    Tab,
    LeftArrow,
    RightArrow,
    Home,
    End,
    UpArrow,
    DownArrow,
    PageUp,
    PageDown,
    Space,
};

// Modifier keys held with a key.
struct UIKeyModifiers {
    bool shift = false;
    bool ctrl = false;
};

// What a raycast hit: the topmost graphic under a screen point.
struct RaycastResult {
    GameObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    Vector2 screenPosition;
    int sortingOrder = 0;
    // Position in draw order (higher is drawn later, on top).
    int depth = -1;
    bool isValid() const { return gameObject != nullptr; }
};

// One pointer's state as handlers see it. Positions are screen pixels (origin bottom-left, y up).
// The object pointers are valid while the event is being delivered.
struct PointerEventData {
    Vector2 position;
    // Movement since the previous event of this pointer.
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    PointerButton button = PointerButton::Left;
    GameObject* pointerPress = nullptr;     // the object that took the pointer-down (or would take the click)
    GameObject* rawPointerPress = nullptr;  // the object hit at pointer-down
    GameObject* pointerDrag = nullptr;      // the object that receives drag events
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    // A handler of the initialize-potential-drag event may clear it so dragging starts at once.
    bool useDragThreshold = true;
};

// Handler interfaces. An event goes to the nearest object, from the one hit up through its
// ancestors, that has an active and enabled component implementing the handler; every such
// component on that object receives it.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
// The pointer came over the object (or one of its children), or left it.
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& eventData) = 0;
};

// Finding and running handlers.
class ExecuteEvents {
public:
    static bool IsLive(const Component* c) {
        if (auto* b = dynamic_cast<const Behaviour*>(c)) return b->isActiveAndEnabled();
        return c->gameObject() && c->gameObject()->activeInHierarchy();
    }

    template <class Handler>
    static bool CanHandle(const GameObject* go) {
        if (!go || !go->activeInHierarchy()) return false;
        for (const auto& c : go->components())
            if (dynamic_cast<Handler*>(c.get()) && IsLive(c.get())) return true;
        return false;
    }

    // The nearest object from `go` up that handles the event, or null.
    template <class Handler>
    static GameObject* GetEventHandler(GameObject* go) {
        for (GameObject* g = go; g; g = g->parent())
            if (CanHandle<Handler>(g)) return g;
        return nullptr;
    }

    // Runs `fn(handler)` on every live handler component of `go`; true when there was one.
    // Components destroyed by an earlier handler are skipped.
    template <class Handler, class Fn>
    static bool Execute(GameObject* go, Fn fn) {
        if (!go) return false;
        std::vector<Ref<Component>> targets;
        for (const auto& c : go->components())
            if (dynamic_cast<Handler*>(c.get()) && IsLive(c.get())) targets.emplace_back(c.get());
        for (auto& t : targets)
            if (Component* c = t.get(); c && IsLive(c)) fn(*dynamic_cast<Handler*>(c));
        return !targets.empty();
    }

    // Execute on the nearest handler from `go` up; returns the object that handled it, or null.
    template <class Handler, class Fn>
    static GameObject* ExecuteHierarchy(GameObject* go, Fn fn) {
        GameObject* target = GetEventHandler<Handler>(go);
        if (target) Execute<Handler>(target, fn);
        return target;
    }
};
