/*
 * Attaches AR and focus components to the procedure scene and hands the player its camera and
 * focus references.
 */
#include "player/scene/TrackingSceneBuilder.h"

#include "ar/ArCameraBehaviour.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "player/flow/CameraFocusController.h"
#include "player/flow/ControlFlowManager.h"
#include "player/flow/StepViewCamera.h"

void BuildTrackingObjects(Scene& scene, ControlFlowManager& player) {
    // Without an "ARCamera" root, no AR behaviour is added and player.arCameraObj keeps its
    // earlier value; the rest is still built.
    if (GameObject* arCamera = scene.FindRoot("ARCamera")) {
        arCamera->AddComponent<ArCameraBehaviour>()->SetEnabled(false);
        player.arCameraObj = arCamera;
    }
    player.uICameraObj = scene.FindRoot("UICamera");
    GameObject* focus = GameObject::Create("CameraFocusController", scene);
    player.camFocusController = focus->AddComponent<CameraFocusController>();
    GameObject::Create("StepViewCamera", scene)->AddComponent<StepViewCamera>();
}
