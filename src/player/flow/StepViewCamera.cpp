#include "player/flow/StepViewCamera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/Time.h"
#include "platform/device/Device.h"
#include "player/flow/ControlFlowManager.h"
#include "player/flow/StepDisplay.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

bool Overlaps(const Rect& a, const Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

std::array<Vector3, 8> Corners(const Bounds& b) {
    std::array<Vector3, 8> out;
    const Vector3 lo = b.min(), hi = b.max();
    for (int k = 0; k < 8; ++k) out[k] = {k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
    return out;
}

Quaternion Normalised(Quaternion q) {
    float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (l <= 0) return Quaternion::identity();
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

Quaternion Conjugate(Quaternion q) {
    return {-q.x, -q.y, -q.z, q.w};
}

Quaternion AroundAxis(Vector3 axis, float degrees) {
    Vector3 a = axis.Normalized();
    float h = degrees * kDegToRad / 2;
    float s = std::sin(h);
    return {a.x * s, a.y * s, a.z * s, std::cos(h)};
}

// Normalised interpolation along the shorter way.
Quaternion Towards(Quaternion a, Quaternion b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Normalised(
        {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

// Places the camera's object at a world pose (its parent's transform undone).
void PlaceCamera(Camera& camera, Vector3 position, Quaternion rotation) {
    Transform& t = camera.transform();
    GameObject* parent = t.parent();
    if (!parent) {
        t.localPosition = position;
        t.localRotation = Normalised(rotation);
        return;
    }
    const Transform& p = parent->transform();
    Quaternion inverse = Conjugate(Normalised(p.rotation()));
    Vector3 s = p.lossyScale();
    Vector3 local = inverse * (position - p.position());
    t.localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0,
                       s.z != 0 ? local.z / s.z : 0};
    t.localRotation = Normalised(inverse * rotation);
}

// The camera's picture of the world box as if it stood at `position` turned to `rotation`.
Rect ProjectFrom(Camera& probe, Vector3 position, Quaternion rotation, const Bounds& bounds, float aspect) {
    PlaceCamera(probe, position, rotation);
    return ProjectedRect(probe, bounds, aspect);
}

// A drawn part of the machine: not a mask (it draws nothing) and not a tag or label, which stand
// beside the part they mark and are placed for the picture, not framed by it.
bool IsPart(const MeshRenderer& r) {
    if (!r.isActiveAndEnabled() || !r.mesh()) return false;
    bool drawn = false;
    for (const auto& material : r.sharedMaterials) {
        if (!material) continue;
        const std::string& shader = material->shaderName;
        if (shader.find("Billboard") != std::string::npos) return false;
        if (shader.find("DepthMask") == std::string::npos) drawn = true;
    }
    return drawn;
}

}  // namespace

std::vector<Rect> FreeRects(Rect area, const std::vector<Rect>& obstacles) {
    // A maximal empty rectangle has each edge on an edge of the area or of an obstacle.
    std::set<float> xs{area.xMin(), area.xMax()}, ys{area.yMin(), area.yMax()};
    for (const Rect& o : obstacles) {
        for (float x : {o.xMin(), o.xMax()})
            if (x > area.xMin() && x < area.xMax()) xs.insert(x);
        for (float y : {o.yMin(), o.yMax()})
            if (y > area.yMin() && y < area.yMax()) ys.insert(y);
    }
    std::vector<Rect> empty;
    for (auto x0 = xs.begin(); x0 != xs.end(); ++x0)
        for (auto x1 = std::next(x0); x1 != xs.end(); ++x1)
            for (auto y0 = ys.begin(); y0 != ys.end(); ++y0)
                for (auto y1 = std::next(y0); y1 != ys.end(); ++y1) {
                    Rect r = Rect::MinMax(*x0, *y0, *x1, *y1);
                    if (std::none_of(obstacles.begin(), obstacles.end(),
                                     [&r](const Rect& o) { return Overlaps(r, o); }))
                        empty.push_back(r);
                }
    auto inside = [](const Rect& a, const Rect& b) {
        return a.xMin() >= b.xMin() && a.xMax() <= b.xMax() && a.yMin() >= b.yMin() && a.yMax() <= b.yMax();
    };
    std::vector<Rect> maximal;
    for (const Rect& r : empty) {
        bool covered =
            std::any_of(empty.begin(), empty.end(), [&](const Rect& o) { return !(o == r) && inside(r, o); });
        if (!covered) maximal.push_back(r);
    }
    std::sort(maximal.begin(), maximal.end(),
              [](const Rect& a, const Rect& b) { return a.width * a.height > b.width * b.height; });
    return maximal;
}

Rect LargestFreeRect(Rect area, const std::vector<Rect>& obstacles) {
    std::vector<Rect> all = FreeRects(area, obstacles);
    return all.empty() ? Rect{} : all.front();
}

Rect ProjectedRect(const Camera& camera, const Bounds& bounds, float aspect) {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vector3& c : Corners(bounds)) {
        Vector3 v = camera.WorldToViewportPoint(c, aspect);
        // A corner at or behind the camera is seen everywhere.
        if (v.z <= camera.nearClipPlane * 0.01f) return Rect::MinMax(-1e6f, -1e6f, 1e6f, 1e6f);
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
        x1 = std::max(x1, v.x);
        y1 = std::max(y1, v.y);
    }
    return Rect::MinMax(x0, y0, x1, y1);
}

Vector3 FramingPosition(Camera& camera, Quaternion rotation, const Bounds& bounds, Rect free, float aspect,
                        float margin) {
    const Rect target = Rect::MinMax(free.xMin() + free.width * margin, free.yMin() + free.height * margin,
                                     free.xMax() - free.width * margin, free.yMax() - free.height * margin);
    const Vector3 forward = rotation * Vector3{0, 0, 1}, right = rotation * Vector3{1, 0, 0},
                  up = rotation * Vector3{0, 1, 0};
    const float tanY = std::tan(camera.fieldOfView * kDegToRad / 2), tanX = tanY * aspect;
    const float radius = std::max(bounds.extents.Length(), 1e-4f);
    if (target.width <= 0 || target.height <= 0) return bounds.center - forward * (radius * 3);
    // The camera itself measures the candidate poses and is put back where it stood.
    Camera& probe = camera;
    Transform& t = camera.transform();
    const Vector3 keptPosition = t.localPosition;
    const Quaternion keptRotation = t.localRotation;
    // Start where the enclosing sphere fits with room to spare, so no corner comes near the camera
    // plane, then correct place and size from what is seen, in damped steps.
    float distance = 1.5f * radius / std::sin(std::atan(std::min(target.width * tanX, target.height * tanY)));
    float sideways = 0, upwards = 0;
    const Vector2 goal = target.center();
    auto seenFrom = [&] {
        return ProjectFrom(probe, bounds.center - forward * distance + right * sideways + up * upwards,
                           rotation, bounds, aspect);
    };
    auto recentre = [&](const Rect& seen) {
        // Moving the camera right by one unit moves the picture left by 1 / (2 d tan) of the view.
        Vector2 middle = seen.center();
        sideways += std::clamp(middle.x - goal.x, -0.5f, 0.5f) * 2 * distance * tanX;
        upwards += std::clamp(middle.y - goal.y, -0.5f, 0.5f) * 2 * distance * tanY;
    };
    // Never inside the box: the corners nearest the camera stay in front of it (the near plane
    // follows the camera, see Reframe).
    float deepest = 0;
    for (const Vector3& c : Corners(bounds))
        deepest = std::max(deepest, -Vector3::Dot(c - bounds.center, forward));
    const float closest = deepest + radius * 0.02f;
    for (int pass = 0; pass < 60; ++pass) {
        Rect seen = seenFrom();
        recentre(seen);
        seen = seenFrom();
        float grow = std::max(seen.width / target.width, seen.height / target.height);
        if (!(grow > 0) || !std::isfinite(grow)) break;
        if (std::fabs(grow - 1) < 0.002f && std::fabs(seen.center().x - goal.x) < 0.002f &&
            std::fabs(seen.center().y - goal.y) < 0.002f)
            break;
        distance = std::max(distance * std::clamp(grow, 0.7f, 1.4f), closest);
    }
    // The last correction may leave a sliver over; step back until the picture fits.
    for (int pass = 0; pass < 40; ++pass) {
        Rect seen = seenFrom();
        if (seen.xMin() >= free.xMin() && seen.xMax() <= free.xMax() && seen.yMin() >= free.yMin() &&
            seen.yMax() <= free.yMax())
            break;
        distance *= 1.03f;
        recentre(seenFrom());
    }
    t.localPosition = keptPosition;
    t.localRotation = keptRotation;
    return bounds.center - forward * distance + right * sideways + up * upwards;
}

Camera* StepViewCamera::ViewCamera() const {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    GameObject* ar = player ? player->arCameraObj.get() : nullptr;
    if (!ar || !ar->activeInHierarchy()) return nullptr;
    return ar->GetComponent<Camera>();
}

std::vector<Rect> StepViewCamera::FreeAreas() const {
    StepDisplay* ui = StepDisplay::Current();
    GameObject* content = ui ? ui->procedureContent.get() : nullptr;
    if (!content || !content->activeInHierarchy()) return {};
    auto* area = content->GetComponent<RectTransform>();
    Canvas* canvas = area ? area->rootCanvas() : nullptr;
    RectTransform* screen = canvas ? canvas->rectTransform() : nullptr;
    if (!screen) return {};
    const Rect whole = screen->screenRect();
    if (whole.width <= 0 || whole.height <= 0) return {};
    // Everything the step screen shows over the view (card, caution, step buttons, controls).
    std::vector<Rect> taken;
    for (const auto& child : content->children()) {
        if (!child->activeInHierarchy()) continue;
        if (auto* r = child->GetComponent<RectTransform>()) taken.push_back(r->screenRect());
    }
    std::vector<Rect> out;
    for (const Rect& free : FreeRects(area->screenRect(), taken)) {
        // Slivers (the gap between a card and the edge) are no place for a picture.
        if (free.width < whole.width * 0.15f || free.height < whole.height * 0.15f) continue;
        out.push_back({(free.x - whole.x) / whole.width, (free.y - whole.y) / whole.height,
                       free.width / whole.width, free.height / whole.height});
    }
    return out;
}

std::vector<MeshRenderer*> StepViewCamera::ActiveParts() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    std::vector<MeshRenderer*> parts;
    if (!player) return parts;
    GameObject* shown = player->currentObject.get();
    GameObject* extra = player->currentContent ? player->currentContent->extraContent.get() : nullptr;
    for (GameObject* holder : {shown, extra}) {
        if (!holder || !holder->activeInHierarchy()) continue;
        for (MeshRenderer* r : holder->GetComponentsInChildren<MeshRenderer>())
            if (IsPart(*r)) parts.push_back(r);
    }
    return parts;
}

std::optional<Bounds> StepViewCamera::ActiveBounds() const {
    std::optional<Bounds> all;
    for (MeshRenderer* r : ActiveParts()) {
        Bounds b = r->bounds();
        if (!all) {
            all = b;
            continue;
        }
        all->Encapsulate(b.min());
        all->Encapsulate(b.max());
    }
    return all;
}

std::optional<Vector3> StepViewCamera::Pivot() const {
    if (!havePivot_) return std::nullopt;
    return pivot_;
}

bool StepViewCamera::HasMarkers() {
    // Tags, flags and the shared tag: camera-facing pictures under what the step shows.
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    if (!player) return false;
    GameObject* extra = player->currentContent ? player->currentContent->extraContent.get() : nullptr;
    for (GameObject* holder : {player->currentObject.get(), extra, player->tagContentObj.get()}) {
        if (!holder || !holder->activeInHierarchy()) continue;
        for (MeshRenderer* r : holder->GetComponentsInChildren<MeshRenderer>()) {
            if (!r->isActiveAndEnabled() || r->sharedMaterials.empty() || !r->sharedMaterials.front())
                continue;
            if (r->sharedMaterials.front()->shaderName.find("Billboard") != std::string::npos) return true;
        }
    }
    return false;
}

bool StepViewCamera::Reframe(Camera& camera, bool resetDirection) {
    std::optional<Bounds> bounds = ActiveBounds();
    const bool markers = HasMarkers();
    const std::vector<Rect> areas = FreeAreas();
    if (!bounds || areas.empty()) return false;
    Quaternion rotation = camera.transform().rotation();
    if (resetDirection)
        rotation = Normalised(sceneRotation_ * Quaternion::Euler(pitchDegrees, yawDegrees, 0));
    RectTransform* screen = nullptr;
    if (StepDisplay* ui = StepDisplay::Current())
        if (GameObject* content = ui->procedureContent.get())
            if (auto* area = content->GetComponent<RectTransform>())
                if (Canvas* canvas = area->rootCanvas()) screen = canvas->rectTransform();
    const Rect whole = screen ? screen->screenRect() : Rect{0, 0, 1, 1};
    const float aspect = camera.AspectFor(whole.width, whole.height);
    aspect_ = aspect;
    // Of the free areas, the one the parts are seen largest in (a tall part in a tall gap); a gap
    // under a tenth of the screen (beside a caution, say) only when there is no larger one.
    constexpr float kRoomy = 0.1f;
    const bool anyRoomy =
        std::any_of(areas.begin(), areas.end(), [](const Rect& a) { return a.width * a.height >= kRoomy; });
    float best = -1;
    const Vector3 keptPosition = camera.transform().localPosition;
    const Quaternion keptRotation = camera.transform().localRotation;
    for (const Rect& free : areas) {
        if (anyRoomy && free.width * free.height < kRoomy) continue;
        // Markers stand above their parts: the parts keep below the top of the area, unless that
        // leaves a thin part too small to see (under a tenth of the area).
        Vector3 at = FramingPosition(camera, rotation, *bounds, free, aspect, margin);
        Rect seen = ProjectFrom(camera, at, rotation, *bounds, aspect);
        if (markers) {
            const Rect room{free.x, free.y, free.width, free.height * (1 - markerRoom)};
            const Vector3 lower = FramingPosition(camera, rotation, *bounds, room, aspect, margin);
            const Rect below = ProjectFrom(camera, lower, rotation, *bounds, aspect);
            if (below.width * below.height >= free.width * free.height * 0.11f) {
                at = lower;
                seen = below;
            }
        }
        float size = seen.width * seen.height;
        if (size <= best) continue;
        best = size;
        goalPosition_ = at;
        framedArea_ = free;
    }
    camera.transform().localPosition = keptPosition;
    camera.transform().localRotation = keptRotation;
    goalRotation_ = rotation;
    pivot_ = bounds->center;
    havePivot_ = true;
    moving_ = true;
    // Small parts are seen from a few centimetres: the near plane comes with the camera so it never
    // cuts into them (it changes depth precision only, not the picture's framing).
    const float radius = bounds->extents.Length();
    const float closest = std::max(1e-4f, (goalPosition_ - bounds->center).Length() - radius);
    camera.nearClipPlane = std::min(camera.nearClipPlane, std::max(1e-3f, closest * 0.25f));
    return true;
}

void StepViewCamera::RestoreScenePose(Camera& camera) {
    if (haveScenePose_) {
        camera.nearClipPlane = sceneNear_;
        camera.transform().localPosition = scenePosition_;
        camera.transform().localRotation = sceneRotation_;
    }
    framedObject_ = Ref<GameObject>();
    moving_ = false;
    havePivot_ = false;
}

void StepViewCamera::Awake() {
    Instance = this;
    ViewControls::SetCurrent(this);
}

void StepViewCamera::OnDestroy() {
    ViewControls::Release(this);
}

bool StepViewCamera::ResetView() {
    Camera* camera = ViewCamera();
    if (!camera || !havePivot_) return false;
    return Reframe(*camera, true);
}

void StepViewCamera::Settle() {
    Camera* camera = ViewCamera();
    if (!camera || !moving_) return;
    PlaceCamera(*camera, goalPosition_, goalRotation_);
    moving_ = false;
}

bool StepViewCamera::TurnView(float rightDegrees, float upDegrees) {
    Camera* camera = ViewCamera();
    if (!camera || !havePivot_) return false;
    Settle();
    Transform& t = camera->transform();
    Vector3 offset = t.position() - pivot_;
    Quaternion rotation = t.rotation();
    Quaternion yaw = AroundAxis({0, 1, 0}, rightDegrees);
    Quaternion pitch = AroundAxis(rotation * Vector3{1, 0, 0}, upDegrees);
    Vector3 pitched = pitch * offset;
    // Short of the poles, so the view never turns over.
    float length = pitched.Length();
    if (length > 0 && std::fabs(pitched.y / length) > 0.985f) pitch = Quaternion::identity();
    Quaternion turn = yaw * pitch;
    PlaceCamera(*camera, pivot_ + turn * offset, turn * rotation);
    return true;
}

bool StepViewCamera::ZoomView(float factor) {
    Camera* camera = ViewCamera();
    if (!camera || !havePivot_) return false;
    if (!(factor > 0)) return true;
    Settle();
    Transform& t = camera->transform();
    Vector3 offset = t.position() - pivot_;
    float distance = offset.Length();
    if (distance <= 0) return true;
    float next = std::max(distance * factor, camera->nearClipPlane * 2);
    PlaceCamera(*camera, pivot_ + offset * (next / distance), t.rotation());
    return true;
}

bool StepViewCamera::PanView(float dxFraction, float dyFraction) {
    Camera* camera = ViewCamera();
    if (!camera || !havePivot_) return false;
    Settle();
    Transform& t = camera->transform();
    // The pivot's depth, not its distance: off the picture's middle the two differ.
    const float distance = Vector3::Dot(pivot_ - t.position(), t.rotation() * Vector3{0, 0, 1});
    const float tanY = std::tan(camera->fieldOfView * kDegToRad / 2);
    const float aspect =
        std::max(0.1f, Screen::hasSize() ? Screen::size().x / std::max(1.0f, Screen::size().y)
                                         : camera->AspectFor(16, 9));
    // The picture follows the pointer: the camera (and the point it turns around) move the other way.
    Vector3 shift = t.rotation() *
                    Vector3{-dxFraction * 2 * distance * tanY * aspect, -dyFraction * 2 * distance * tanY, 0};
    pivot_ = pivot_ + shift;
    PlaceCamera(*camera, t.position() + shift, t.rotation());
    return true;
}

void StepViewCamera::Update() {
    ControlFlowManager* player = ControlFlowManager::Instance.get();
    Camera* camera = ViewCamera();
    if (!player || !camera) return;
    if (!haveScenePose_) {
        scenePosition_ = camera->transform().localPosition;
        sceneRotation_ = camera->transform().rotation();
        sceneNear_ = camera->nearClipPlane;
        haveScenePose_ = true;
    }
    // A tracked machine places the content; the camera stays where the scene put it, and the real
    // machine is not dimmed.
    if (player->isTargetFound) {
        if (framedObject_ || havePivot_) RestoreScenePose(*camera);
        camera->focusObjects.clear();
        return;
    }
    GameObject* shown = player->currentObject.get();
    if (!shown || !shown->activeInHierarchy()) {
        camera->focusObjects.clear();
        return;
    }
    // The step's parts stand out; the rest of the machine is dimmed around them.
    camera->focusObjects = {Ref<GameObject>(shown)};
    if (GameObject* extra = player->currentContent ? player->currentContent->extraContent.get() : nullptr)
        if (extra->activeInHierarchy()) camera->focusObjects.emplace_back(extra);
    const std::vector<Rect> free = FreeAreas();
    const std::size_t count = ActiveParts().size();
    if (shown != framedObject_.get() || !(free == framedFree_) || count != framedCount_) {
        const bool first = !framedObject_;
        if (Reframe(*camera, first)) {
            framedObject_ = shown;
            framedFree_ = free;
            framedCount_ = count;
            if (first) Settle();
        }
    }
    if (!moving_) return;
    const float dt = std::max(0.0f, Time::deltaTime());
    const float k = moveTime > 0 ? 1 - std::exp(-3 * dt / moveTime) : 1;
    Transform& t = camera->transform();
    Vector3 position = t.position() + (goalPosition_ - t.position()) * k;
    Quaternion rotation = Towards(t.rotation(), goalRotation_, k);
    PlaceCamera(*camera, position, rotation);
    if ((goalPosition_ - position).Length() < 1e-4f * std::max(1.0f, goalPosition_.Length())) Settle();
}
