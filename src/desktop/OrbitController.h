#pragma once

#include "core/Math.h"
#include "core/Object.h"

class Camera;

// Mouse control of the 3D view: dragging orbits the main camera around the middle of what is shown
// (the box around every drawn mesh, or a point ahead of the camera when there is none), dragging
// with the other button pans, and the wheel moves it towards or away from that point. Only presses
// that no widget takes reach it. A screen with its own view controls (ViewControls::Current, the
// step view) gets the same moves instead, and a reset.
class OrbitController {
public:
    // Degrees turned per pixel dragged.
    float degreesPerPixel = 0.3f;
    // Distance factor per wheel notch (towards the pivot when the wheel turns away from the user).
    float zoomPerNotch = 0.88f;

    // Starts orbiting (or, with `pan`, panning) at `pixel` (surface pixels, origin top-left, on a
    // surface of `surface` pixels); false when no camera is active.
    bool Begin(Vector2 pixel, bool pan = false, Vector2 surface = {960, 540});
    // Turns by the movement since the last call.
    void Drag(Vector2 pixel);
    void End();
    bool active() const { return camera_.get() != nullptr; }
    // Moves the main camera by `notches` of the wheel; false when no camera is active.
    bool Zoom(float notches);
    // Frames what is shown again (a double click); false when no screen offers it.
    bool Reset();

    // The point the camera turns around: the centre of every active mesh renderer's bounds.
    static bool ScenePivot(Vector3& pivot);

private:
    Ref<Camera> camera_;
    Vector3 pivot_;
    Vector2 last_;
    Vector2 surface_{960, 540};
    bool pan_ = false;
};

// Rotation by `degrees` around `axis` (any length).
Quaternion AxisAngle(Vector3 axis, float degrees);
// Places a transform's object at a world position and rotation (the parent's transform is undone).
class Transform;
void SetWorldPose(Transform& t, Vector3 position, Quaternion rotation);
