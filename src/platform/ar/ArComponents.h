#pragma once

class ComponentRegistry;

// Registers the AR behaviours module scenes and app scenes name: "ModelTargetBehaviour" (on each
// model-target object, field "guideViewMode": 0 none, 1 the two-dimensional guide view) and
// "ArCameraBehaviour".
void RegisterArComponents(ComponentRegistry& registry);
