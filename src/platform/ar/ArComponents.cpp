/*
 * Registers the two AR behaviour types with the component registry, each under its own class name.
 */
#include "ar/ArComponents.h"

#include "ar/ArCameraBehaviour.h"
#include "ar/ModelTargetBehaviour.h"
#include "engine/ComponentRegistry.h"

void RegisterArComponents(ComponentRegistry& registry) {
    registry.Register<ModelTargetBehaviour>("ModelTargetBehaviour");
    registry.Register<ArCameraBehaviour>("ArCameraBehaviour");
}
