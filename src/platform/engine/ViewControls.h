#pragma once

// The 3D view's own controls, for a screen that frames what it shows (the step view): the
// pointer's turns, zooms, pans and resets go to it instead of the plain orbit of the front end.
// Each returns false when the screen is not showing its view now, so the caller falls back.
class ViewControls {
public:
    virtual ~ViewControls() = default;
    // Turns around what is shown: degrees to the right and up.
    virtual bool TurnView(float rightDegrees, float upDegrees) = 0;
    // Moves towards what is shown by `factor` of the distance (< 1 nearer).
    virtual bool ZoomView(float factor) = 0;
    // Shifts the picture by fractions of its width and height (right and up).
    virtual bool PanView(float dxFraction, float dyFraction) = 0;
    // Frames what is shown again, as it was first framed.
    virtual bool ResetView() = 0;

    // The controls in use, or none.
    static ViewControls* Current() { return current_; }
    static void SetCurrent(ViewControls* controls) { current_ = controls; }
    // Clears the controls in use when they are `controls` (a screen going away).
    static void Release(ViewControls* controls) {
        if (current_ == controls) current_ = nullptr;
    }

private:
    static inline ViewControls* current_ = nullptr;
};
