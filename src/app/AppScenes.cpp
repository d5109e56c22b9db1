/*
 * Adds the engine, UI and player component types to the shared registry, then names the builder
 * for each of two scenes.
 */
#include "app/AppScenes.h"

#include "app/MainSceneBuilder.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "kit/ConstantVariable.h"
#include "player/scene/BundleUISceneBuilder.h"
#include "player/scene/PlayerComponents.h"
#include "ui/UIComponents.h"

void RegisterAppScenes(Engine& engine) {
    // Module scenes come from content bundles as scene files naming these component types.
    ComponentRegistry& registry = ComponentRegistry::Default();
    RegisterEngineComponents(registry);
    RegisterUIComponents(registry);
    RegisterPlayerComponents(registry);
    // AppStartup::Start loads by this same constant, so registration has to run before it.
    engine.RegisterScene(ConstantVariable::mainSceneName, BuildMainScene);
    engine.RegisterScene(ConstantVariable::bundleSceneName, BuildBundleUIScene);
}
