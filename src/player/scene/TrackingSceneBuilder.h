#pragma once

class ControlFlowManager;
class Scene;

// The AR pieces of the procedure scene: the AR SDK's camera behaviour on "ARCamera" (disabled
// until the AR view is turned on), the camera focus controller, and the player's references to the
// two cameras and the controller. Runs after the cameras exist.
void BuildTrackingObjects(Scene& scene, ControlFlowManager& player);
