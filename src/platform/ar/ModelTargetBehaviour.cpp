/*
 * Switches a model-target object between its scene pose and the pose a tracker gives it, saving
 * the first in TrackingFound and restoring it in TrackingLost.
 */
#include "ar/ModelTargetBehaviour.h"

#include "engine/GameObject.h"

const std::string& ModelTargetBehaviour::TargetName() const {
    static const std::string none;
    return gameObject() ? gameObject()->name : none;
}

void ModelTargetBehaviour::TrackingFound() {
    if (tracked_) return;
    tracked_ = true;
    // Saved before listeners run, since they or a later PlaceAt may move the object.
    scenePosition_ = transform().localPosition;
    sceneRotation_ = transform().localRotation;
    onTargetFound.Invoke();
}

void ModelTargetBehaviour::TrackingLost() {
    if (!tracked_) return;
    tracked_ = false;
    transform().localPosition = scenePosition_;
    transform().localRotation = sceneRotation_;
    onTargetLost.Invoke();
}

void ModelTargetBehaviour::PlaceAt(Vector3 worldPosition, Quaternion worldRotation) {
    Transform& t = transform();
    GameObject* parent = t.parent();
    if (!parent) {
        t.localPosition = worldPosition;
        t.localRotation = worldRotation;
        return;
    }
    const Transform& p = parent->transform();
    Quaternion pr = p.rotation();
    // For a unit quaternion the conjugate is the inverse, which undoes the parent's rotation.
    Quaternion inverse{-pr.x, -pr.y, -pr.z, pr.w};
    Vector3 s = p.lossyScale();
    Vector3 local = inverse * (worldPosition - p.position());
    // With a parent scale of 2, an offset of 4 becomes 2; a scale of 0 leaves the offset
    // undivided.
    auto divide = [](float a, float b) { return b != 0 ? a / b : a; };
    t.localPosition = {divide(local.x, s.x), divide(local.y, s.y), divide(local.z, s.z)};
    t.localRotation = inverse * worldRotation;
}
