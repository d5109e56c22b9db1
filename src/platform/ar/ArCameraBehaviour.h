#pragma once

#include "engine/Component.h"

// The AR SDK's behaviour on the AR camera object: while it is enabled on an active object the
// current tracker sees the camera's frames (once per frame) and poses tracked targets in front of
// this camera; disabling it, or hiding its object, stops them.
class ArCameraBehaviour : public Behaviour {
    FX_COMPONENT(ArCameraBehaviour)
public:
    template <class V>
    void Fields(V&) {}

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
};
