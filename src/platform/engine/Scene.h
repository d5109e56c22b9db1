#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Object.h"
#include "engine/AsyncOperation.h"
#include "engine/GameObject.h"

// Something that can build named scenes: a loaded content bundle. While it is added to the engine
// (Engine::AddBundle) its scenes load like any other.
class Scene;
class SceneSource {
public:
    virtual ~SceneSource() = default;
    virtual bool HasScene(const std::string& name) const = 0;
    // Builds the scene's objects into `into`; false, with `error` saying why, when it cannot (the
    // objects it made, if any, are taken down with the scene).
    virtual bool BuildScene(const std::string& name, Scene& into, std::string* error) = 0;
};

// A loaded scene: its root objects, in order. Scenes are Objects so that a Ref<Scene> kept across
// frames reads as none once the scene is unloaded; a plain Scene* is good only until then.
class Scene : public Object {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    const std::vector<std::unique_ptr<GameObject>>& rootObjects() const { return roots_; }
    int rootCount() const { return static_cast<int>(roots_.size()); }
    // A root object by name (active or not), or null.
    GameObject* FindRoot(std::string_view name) const;
    // The bundle this scene was loaded from, or null for scenes built by code.
    SceneSource* bundle() const { return bundle_; }

private:
    friend class Engine;
    friend class GameObject;
    friend class Transform;
    std::string name_;
    bool loaded_ = false;
    SceneSource* bundle_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

// Builds a scene's objects. Awake and OnEnable of what it creates run after it returns.
using SceneBuilder = std::function<void(Scene&)>;

// Scene loading in the engine's usual spelling; every call goes to the current engine.
namespace SceneManager {
// Registers the builder of a scene that code builds (app scenes), replacing any earlier one.
void RegisterScene(const std::string& name, SceneBuilder builder);
// Loads a scene additively. The load completes on a later frame: then the scene is built,
// its objects wake, `isDone` turns true and completion callbacks run. Null when no registered
// builder or loaded bundle has the scene. When the scene cannot be built by then (its bundle went
// away, the bundle refused the file, the builder threw), the operation fails with the reason and
// no scene of that load stays loaded.
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
// Loads a scene at once (the first scene of the application); null when it cannot be built.
Scene* LoadScene(const std::string& name);
// Starts unloading a loaded scene; its objects are destroyed on a later frame. Null if not loaded;
// the operation fails when the scene is gone by then.
std::shared_ptr<AsyncOperation> UnloadSceneAsync(const std::string& name);
Scene* GetSceneByName(const std::string& name);
Scene* GetActiveScene();
void SetActiveScene(Scene* scene);
// Loaded scenes in load order, the persistent scene last when it holds objects.
std::vector<Scene*> GetLoadedScenes();
}  // namespace SceneManager

// Every component of type T on an object active in the hierarchy, across loaded scenes.
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (Scene* s : SceneManager::GetLoadedScenes())
        for (const auto& root : s->rootObjects()) {
            auto found = root->template GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), found.begin(), found.end());
        }
    return out;
}
template <class T>
T* FindObjectOfType(bool includeInactive = false) {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
}
