#include "app/AppScenes.h"

#include "app/ConstantVariable.h"
#include "app/MainSceneBuilder.h"
#include "engine/Engine.h"

void RegisterAppScenes(Engine& engine) {
    engine.RegisterScene(ConstantVariable::mainSceneName, BuildMainScene);
}
