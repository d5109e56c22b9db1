/*
 * Registers the scenes on the running engine, then loads the main one and makes it active,
 * returning null when there is no engine or scene.
 */
#include "app/AppStartup.h"

#include "app/AppScenes.h"
#include "core/Debug.h"
#include "engine/Engine.h"
#include "kit/ConstantVariable.h"

Scene* AppStartup::Start() {
    Engine* engine = Engine::Current();
    if (!engine) {
        Debug::LogError("AppStartup: no engine is running");
        return nullptr;
    }
    RegisterAppScenes(*engine);
    Scene* scene = SceneManager::LoadScene(ConstantVariable::mainSceneName);
    if (scene) SceneManager::SetActiveScene(scene);
    return scene;
}
