/*
 * Turns pointer movement into camera poses. A press goes to Begin, which fixes the camera, pivot
 * and surface size for the whole drag; each Drag then works on the movement since the previous
 * one, and End lets the camera go. Drag, Zoom and Reset offer the move to the current ViewControls
 * first, and Drag and Zoom pose the camera themselves only when it is absent or declines. Those
 * poses are worked out in world space and stored through SetWorldPose.
 */
#include "desktop/OrbitController.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/MeshRenderer.h"
#include "engine/Scene.h"
#include "engine/ViewControls.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Equals the inverse only for a unit quaternion, so callers normalise first.
Quaternion Conjugate(Quaternion q) {
    return {-q.x, -q.y, -q.z, q.w};
}

Quaternion Normalised(Quaternion q) {
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (l <= 0) return Quaternion::identity();
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

Vector3 PivotFor(const Camera& cam) {
    Vector3 p;
    if (OrbitController::ScenePivot(p)) return p;
    // With nothing drawn, the pivot lies five units along the camera's own z axis.
    return cam.transform().position() + cam.transform().rotation() * Vector3{0, 0, 5};
}

}  // namespace

Quaternion AxisAngle(Vector3 axis, float degrees) {
    Vector3 a = axis.Normalized();
    // A quaternion holds half the angle, hence 360 and not 180: 90 degrees gives h = 0.785 and
    // both s and w about 0.707.
    float h = degrees * kPi / 360.0f;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

void SetWorldPose(Transform& t, Vector3 position, Quaternion rotation) {
    if (GameObject* parent = t.parent()) {
        const Transform& pt = parent->transform();
        Quaternion inv = Conjugate(Normalised(pt.rotation()));
        // Undoes the parent in reverse order: position, then rotation, then scale. An unrotated
        // parent at x = 1 with scale 2 turns world x = 5 into local (5 - 1) / 2 = 2. An axis
        // scaled to zero cannot be undone and gets 0 instead of a division by zero.
        Vector3 s = pt.lossyScale();
        Vector3 local = inv * (position - pt.position());
        t.localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0,
                           s.z != 0 ? local.z / s.z : 0};
        t.localRotation = Normalised(inv * rotation);
    } else {
        t.localPosition = position;
        t.localRotation = Normalised(rotation);
    }
}

bool OrbitController::ScenePivot(Vector3& pivot) {
    bool any = false;
    Bounds all;
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>()) {
        if (!r->isActiveAndEnabled() || !r->mesh()) continue;
        Bounds b = r->bounds();
        // The first box replaces the default one, which would otherwise count as part of the
        // scene. When nothing is drawn, `pivot` is left untouched.
        if (!any) {
            all = b;
            any = true;
        } else {
            all.Encapsulate(b.min());
            all.Encapsulate(b.max());
        }
    }
    if (any) pivot = all.center;
    return any;
}

bool OrbitController::Begin(Vector2 pixel, bool pan, Vector2 surface) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    camera_ = Ref<Camera>(cam);
    pivot_ = PivotFor(*cam);
    last_ = pixel;
    pan_ = pan;
    // Drag divides by these, so neither may be zero.
    surface_ = {std::max(1.0f, surface.x), std::max(1.0f, surface.y)};
    return true;
}

bool OrbitController::Reset() {
    ViewControls* view = ViewControls::Current();
    return view && view->ResetView();
}

void OrbitController::Drag(Vector2 pixel) {
    Camera* cam = camera_.get();
    if (!cam) return;
    Vector2 d = pixel - last_;
    // Updated before any return, so the next call measures from here whoever handles the move.
    last_ = pixel;
    if (d.x == 0 && d.y == 0) return;
    ViewControls* view = ViewControls::Current();
    // Pixels run down the surface; the picture follows the pointer.
    if (pan_ && view && view->PanView(d.x / surface_.x, -d.y / surface_.y)) return;
    if (!pan_ && view && view->TurnView(d.x * degreesPerPixel, d.y * degreesPerPixel)) return;
    Transform& t = cam->transform();
    if (pan_) {
        // Without the screen's controls: the camera and its pivot slide in the picture's plane, a
        // pixel of movement a pixel's width at the pivot.
        float dist = (t.position() - pivot_).Length();
        // The height of the view at the pivot's distance, shared among the surface's rows: 60
        // degrees at distance 5 on 540 rows gives 2 * 5 * 0.577 / 540, about 0.0107 units a pixel.
        float perPixel = 2 * dist * std::tan(cam->fieldOfView * kPi / 360.0f) / surface_.y;
        Vector3 shift = t.rotation() * Vector3{-d.x * perPixel, d.y * perPixel, 0};
        pivot_ = pivot_ + shift;
        SetWorldPose(t, t.position() + shift, t.rotation());
        return;
    }
    Vector3 pos = t.position();
    Quaternion rot = t.rotation();
    Vector3 offset = pos - pivot_;
    // Dragging right turns the scene right (the camera goes left around it); dragging down tilts
    // the camera up over it.
    Quaternion yaw = AxisAngle({0, 1, 0}, d.x * degreesPerPixel);
    Vector3 right = rot * Vector3{1, 0, 0};
    Quaternion pitch = AxisAngle(right, d.y * degreesPerPixel);
    Vector3 pitched = pitch * offset;
    // Stop short of the poles so the view never flips over.
    float len = pitched.Length();
    // 0.985 is the sine of about 80 degrees of elevation. Past it only the tilt of this movement
    // is dropped; the yaw still applies and cannot change the height.
    if (len > 0 && std::fabs(pitched.y / len) > 0.985f) pitch = Quaternion::identity();
    Quaternion turn = yaw * pitch;
    // Offset and rotation get the same turn, so the pivot keeps its place in the picture.
    SetWorldPose(t, pivot_ + turn * offset, turn * rot);
}

void OrbitController::End() {
    camera_ = Ref<Camera>();
}

bool OrbitController::Zoom(float notches) {
    Camera* cam = Camera::main();
    if (!cam || notches == 0) return cam != nullptr;
    if (ViewControls* view = ViewControls::Current(); view && view->ZoomView(std::pow(zoomPerNotch, notches)))
        return true;
    Vector3 pivot = PivotFor(*cam);
    Transform& t = cam->transform();
    Vector3 offset = t.position() - pivot;
    float dist = offset.Length();
    if (dist <= 0) return true;
    // Notches multiply: from distance 5, two notches give 5 * 0.88 * 0.88 = 3.87, and negative
    // ones move away. The floor of twice the near plane keeps the camera from reaching or passing
    // the pivot.
    float next = std::max(dist * std::pow(zoomPerNotch, notches), cam->nearClipPlane * 2);
    SetWorldPose(t, pivot + offset * (next / dist), t.rotation());
    return true;
}
