/*
 * Looks up root objects by name and forwards scene and clock calls to the engine, holding no state
 * of its own. Scene calls use Engine::Get() unchecked, while clock reads test Engine::Current()
 * for null first.
 */
#include "engine/Engine.h"

// Scene, and the free functions of SceneManager and Time that go to the current engine.

Scene::~Scene() = default;

// Compares roots only, not their children, in roots_ order, so the first of several equal names
// wins; null when none matches. The scene keeps ownership of the result.
GameObject* Scene::FindRoot(std::string_view name) const {
    for (const auto& r : roots_)
        if (r->name == name) return r.get();
    return nullptr;
}

namespace SceneManager {
void RegisterScene(const std::string& name, SceneBuilder builder) {
    Engine::Get().RegisterScene(name, std::move(builder));
}
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name) {
    return Engine::Get().LoadSceneAsync(name);
}
Scene* LoadScene(const std::string& name) {
    return Engine::Get().LoadScene(name);
}
std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name) {
    return Engine::Get().UnloadSceneAsync(name);
}
Scene* GetSceneByName(const std::string& name) {
    return Engine::Get().GetSceneByName(name);
}
Scene* GetActiveScene() {
    return Engine::Get().activeScene();
}
void SetActiveScene(Scene* scene) {
    Engine::Get().SetActiveScene(scene);
}
std::vector<Scene*> GetLoadedScenes() {
    return Engine::Get().LoadedScenes();
}
}  // namespace SceneManager

namespace Time {
// With no current engine this reads 0, as do the two functions below, so callers need no check of
// their own.
double time() {
    return Engine::Current() ? Engine::Current()->time() : 0.0;
}
float deltaTime() {
    return Engine::Current() ? Engine::Current()->deltaTime() : 0.0f;
}
long frameCount() {
    return Engine::Current() ? Engine::Current()->frameCount() : 0;
}
}  // namespace Time
