#pragma once

#include "core/Math.h"
#include "core/Object.h"
#include "engine/Component.h"
#include "ui/EventInterfaces.h"
#include "ui/Graphic.h"

// Base of the controls the user operates (buttons, toggles, input fields).
//
// A control takes input only when IsInteractable(): its own `interactable` flag and every
// enclosing CanvasGroup's. With the ColorTint transition its targetGraphic is tinted by the
// colour of the current state (normal; highlighted while the pointer hovers over it; pressed
// while the pointer is held on it; disabled when not interactable; pressed wins over highlighted);
// the tint is refreshed on every state change and by each layout pass, so changing `interactable`
// shows on the next frame at the latest.
//
// Submit() is what Enter or Space does to the control that has the keyboard focus: the same as a
// click for buttons and toggles; an input field starts editing.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    enum class Transition { None, ColorTint };
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    struct ColorBlock {
        Color normalColor = Color::white();
        Color highlightedColor{0.961f, 0.961f, 0.961f, 1};
        Color pressedColor{0.784f, 0.784f, 0.784f, 1};
        Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
        float colorMultiplier = 1;

        template <class V>
        void Fields(V& v) {
            v("normalColor", normalColor);
            v("highlightedColor", highlightedColor);
            v("pressedColor", pressedColor);
            v("disabledColor", disabledColor);
            v("colorMultiplier", colorMultiplier);
        }
    };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    // The graphic tinted by the transition; when not set, the graphic on the same object at wake.
    Ref<Graphic> targetGraphic;

    bool IsInteractable() const;
    // Enabled and active in the hierarchy.
    bool IsActive() const { return isActiveAndEnabled(); }
    SelectionState currentSelectionState() const;
    bool isPointerDown() const { return pointerDown_; }
    bool isPointerInside() const { return pointerInside_; }
    void UpdateTransition();

    // What Enter does to the focused control; nothing when it is inactive or not interactable.
    virtual void Submit() {}

    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    void SelectableFields(V& v) {
        v("interactable", interactable);
        v("transition", transition);
        v("colors", colors);
        v("targetGraphic", targetGraphic);
    }

private:
    bool pointerDown_ = false;
    bool pointerInside_ = false;
};
