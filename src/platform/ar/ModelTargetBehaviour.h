#pragma once

#include "ar/ArTracker.h"
#include "core/Event.h"
#include "core/Math.h"
#include "engine/Component.h"

// The behaviour on a model-target object of a module scene. The object is named after its target
// (the data set file's stem) and holds the content that is anchored to the machine.
//
// Trackers call TrackingFound / TrackingLost on every change of the target's state and PlaceAt
// while it is tracked. While tracked the object is posed where the camera sees the machine; when
// tracking ends it goes back to the pose the scene gave it, so unanchored content shows where the
// scene puts it. The notifications reach whoever listens to onTargetFound / onTargetLost.
class ModelTargetBehaviour : public Behaviour {
    FX_COMPONENT(ModelTargetBehaviour)
public:
    GuideViewMode guideViewMode = GuideViewMode::GuideView2D;

    Event<> onTargetFound;
    Event<> onTargetLost;

    bool isTracked() const { return tracked_; }
    // The target's name: its object's.
    const std::string& TargetName() const;

    void TrackingFound();
    void TrackingLost();
    // Places the object at a world pose (its parent's transform undone).
    void PlaceAt(Vector3 worldPosition, Quaternion worldRotation);

    template <class V>
    void Fields(V& v) {
        v("guideViewMode", guideViewMode);
    }

private:
    bool tracked_ = false;
    Vector3 scenePosition_;
    Quaternion sceneRotation_;
};
