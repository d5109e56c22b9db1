#pragma once

#include <optional>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"
#include "engine/Mesh.h"
#include "engine/ViewControls.h"

class Camera;
class ControlFlowManager;
class GameObject;
class MeshRenderer;
class RectTransform;

// The step view without a tracked machine: the camera shows the step's active parts framed in the
// free part of the screen (beside the step card and below it the step buttons), and moves there
// smoothly when the step changes. The user may then turn, zoom and pan; Reset frames again.
//
// Design: the framing is recomputed only when the step, the free area or the set of shown parts
// changes, or on Reset, so the user's own view is never pulled back while they look at one step.
// The step's parts are the camera's focus: the rest of the machine is drawn dimmed around them.
// While a tracker reports the target found the camera is left alone (placed back where the scene
// put it, nothing dimmed), so the tracked path is unchanged.
//
// Framing keeps the view direction and moves the camera: its distance so the parts' box, with a
// margin, fills the free area along its tighter axis, and sideways so the box's picture is centred
// there. It is solved by a few steps of measuring the projected corners, since an off-centre
// perspective picture is not a simple function of distance.

// The rectangles inside `area` that overlap none of `obstacles` and lie in no larger such rectangle
// (all in one space), largest first; none when the obstacles cover everything.
std::vector<Rect> FreeRects(Rect area, const std::vector<Rect>& obstacles);
// The largest of them; an empty one when there is none.
Rect LargestFreeRect(Rect area, const std::vector<Rect>& obstacles);

// Where `camera`, turned to `rotation`, must stand so the box `bounds` appears inside `free` (in
// viewport units: 0..1 across the camera's picture, y up) shrunk by `margin` (a fraction of its
// size) on every side, as large as fits. `aspect` is the picture's width over height. The camera
// is used to measure and left where it stood.
Vector3 FramingPosition(Camera& camera, Quaternion rotation, const Bounds& bounds, Rect free, float aspect,
                        float margin);

// The box, in viewport units, of the corners of `bounds` as `camera` sees them.
Rect ProjectedRect(const Camera& camera, const Bounds& bounds, float aspect);

class StepViewCamera : public Behaviour, public ViewControls {
    FX_COMPONENT(StepViewCamera)
public:
    static inline Ref<StepViewCamera> Instance;

    // Seconds for most of the move between two steps' views.
    float moveTime = 0.35f;
    // Room left around the parts, as a fraction of the free area on each side.
    float margin = 0.08f;
    // Room kept free at the top of the area, as a fraction of its height, for the tags and flags
    // that stand above their parts.
    float markerRoom = 0.14f;
    // The view direction a reset turns to, relative to the scene's own camera direction: a little
    // from above and to the side, so flat parts are never seen edge-on.
    float pitchDegrees = 30, yawDegrees = -35;

    // The free areas of the screen now, in viewport units, largest first (none when the step screen
    // is not shown): the largest rectangles beside everything the step screen shows.
    std::vector<Rect> FreeAreas() const;
    // The one of them the parts were last framed in.
    Rect FramedArea() const { return framedArea_; }
    // The drawn parts of the step on show (its content and extra content, not masks or tags), and
    // the box around them; none when it shows none.
    static std::vector<MeshRenderer*> ActiveParts();
    std::optional<Bounds> ActiveBounds() const;
    // The point turns and zooms go around: the middle of the framed parts (moved by pans).
    std::optional<Vector3> Pivot() const;
    // Frames the step's parts again from the default direction, moving there smoothly; false when
    // the step view is not on show.
    bool ResetView() override;
    // Puts the camera at its goal at once (the step changes in a test, or the user cannot wait).
    void Settle();
    bool moving() const { return moving_; }

    // The user's moves, for mouse and touch controls: turns around the pivot (degrees right and
    // up), moves towards it by `factor` (< 1 nearer), and shifts the view by a fraction of the
    // picture's width and height.
    // Each is false when the step view is not on show (no parts framed, or a tracked machine).
    bool TurnView(float rightDegrees, float upDegrees) override;
    bool ZoomView(float factor) override;
    bool PanView(float dxFraction, float dyFraction) override;

    // The camera this view drives: the player's AR camera while the step screen shows.
    Camera* ViewCamera() const;

    template <class V>
    void Fields(V&) {}

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    bool Reframe(Camera& camera, bool resetDirection);
    // Whether the step shows tags or flags (they stand above their parts).
    static bool HasMarkers();
    void RestoreScenePose(Camera& camera);
    Ref<GameObject> framedObject_;
    std::vector<Rect> framedFree_;
    Rect framedArea_;
    std::size_t framedCount_ = 0;
    Vector3 goalPosition_, pivot_;
    Quaternion goalRotation_;
    bool moving_ = false, havePivot_ = false, haveScenePose_ = false;
    Vector3 scenePosition_;
    Quaternion sceneRotation_;
    float sceneNear_ = 0.3f;
    float aspect_ = 16.0f / 9;  // of the picture last framed
};
