/*
 * Builds scenes by name from registered builders or bundles, unloads them and keeps the list of
 * them. Asynchronous requests only queue an entry; RunLoads carries it out in a later frame
 * through the same BuildScene and UnloadNow that the immediate calls use. While a scene is being
 * built its loaded_ flag is off, so lookups by name pass over it, and an open batch holds its
 * behaviours back until the build has succeeded.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <string>

#include "core/Debug.h"
#include "engine/EngineInternal.h"

using namespace engine_detail;

// Scenes: builders, bundles, loads and unloads.

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    builders_[name] = std::move(builder);
}

// The new scene counts as loaded at once and becomes the active one if there is none. Names are
// not checked, so two scenes may share one.
Scene& Engine::CreateScene(const std::string& name) {
    scenes_.push_back(std::make_unique<Scene>(name));
    Scene& s = *scenes_.back();
    s.loaded_ = true;
    if (!activeScene_) activeScene_ = &s;
    return s;
}

Scene* Engine::BuildScene(const std::string& name, std::string* error) {
    auto fail = [&](const std::string& message) -> Scene* {
        Debug::LogError(message);
        if (error) *error = message;
        return nullptr;
    };
    SceneSource* from = nullptr;
    auto it = builders_.find(name);
    if (it == builders_.end()) {
        // A registered builder wins over a bundle that has the same name, and among bundles the
        // one added first wins.
        for (SceneSource* b : bundles_)
            if (b->HasScene(name)) {
                from = b;
                break;
            }
        if (!from) return fail("Scene '" + name + "' couldn't be loaded: no builder or loaded bundle has it");
    }
    Scene& s = CreateScene(name);
    Ref<Scene> scene(&s);
    s.loaded_ = false;
    s.bundle_ = from;
    std::string why;
    bool built = false;
    BeginBatch();
    try {
        if (from) {
            built = from->BuildScene(name, s, &why);
            if (!built && why.empty()) why = "Scene '" + name + "' couldn't be built";
        } else {
            it->second(s);
            built = true;
        }
    } catch (const std::exception& e) {
        why = "Scene '" + name + "' couldn't be built: its builder threw: " + e.what();
        Debug::LogError(why);
    } catch (...) {
        why = "Scene '" + name + "' couldn't be built: its builder threw an unknown exception";
        Debug::LogError(why);
    }
    if (!built) {
        // Whatever was made goes with the scene before anything wakes (nothing has yet: the batch
        // is still open, and the batch skips what is gone).
        if (scene) UnloadNow(&s);
        EndBatch();
        if (error) *error = why;
        return nullptr;
    }
    // Set before the batch ends, so that hooks run by EndBatch can already find the scene by name.
    s.loaded_ = true;
    EndBatch();
    return scene.get();
}

bool Engine::HasScene(const std::string& name) const {
    if (builders_.count(name)) return true;
    for (SceneSource* b : bundles_)
        if (b->HasScene(name)) return true;
    return false;
}

// The name is checked here so the caller learns of a bad one at once, and again when the load
// runs, since a bundle may be removed in between.
std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(const std::string& name) {
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded: no builder or loaded bundle has it");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    pendingLoads_.push_back({name, op, frameCount_, false});
    return op;
}

Scene* Engine::LoadScene(const std::string& name) {
    return BuildScene(name, nullptr);
}

std::shared_ptr<AsyncOperation> Engine::UnloadSceneAsync(const std::string& name) {
    if (!GetSceneByName(name)) {
        Debug::LogError("Scene '" + name + "' can't be unloaded: it is not loaded");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    pendingLoads_.push_back({name, op, frameCount_, true});
    return op;
}

void Engine::RunLoads() {
    std::vector<PendingLoad> due, later;
    // A request made in frame 10 is due once frameCount_ is 11 or more. The queue is replaced
    // before any work starts, so requests made by hooks during a load join the new queue and not
    // the one being walked.
    for (auto& p : pendingLoads_) (p.requestedFrame < frameCount_ ? due : later).push_back(std::move(p));
    pendingLoads_ = std::move(later);
    for (auto& p : due) {
        if (p.unload) {
            // Looked up again by name, because an earlier entry or a hook may have unloaded the
            // scene since the request.
            if (Scene* s = GetSceneByName(p.name)) {
                UnloadNow(s);
                p.op->Complete();
            } else {
                p.op->Fail("Scene '" + p.name + "' couldn't be unloaded: it is no longer loaded");
            }
        } else {
            std::string why;
            if (BuildScene(p.name, &why))
                p.op->Complete();
            else
                p.op->Fail(why);
        }
    }
}

void Engine::UnloadNow(Scene* scene) {
    for (auto& r : RefsOf(scene->roots_))
        if (r) DestroyTree(r.get());
    // Searched for only after the trees are down, because a hook may have removed the scene
    // meanwhile; the pointer is compared here, not followed.
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [scene](const auto& p) { return p.get() == scene; });
    if (it == scenes_.end()) return;
    // Held until the function returns, so the scene is off the list and activeScene_ has moved on
    // before it is destroyed.
    auto owned = std::move(*it);
    scenes_.erase(it);
    owned->loaded_ = false;
    if (activeScene_ == scene) activeScene_ = scenes_.empty() ? nullptr : scenes_.front().get();
}

void Engine::UnloadSceneImmediate(Scene* scene) {
    if (scene && scene != persistent_.get()) UnloadNow(scene);
}

Scene* Engine::GetSceneByName(const std::string& name) const {
    for (const auto& s : scenes_)
        if (s->name_ == name && s->loaded_) return s.get();
    return nullptr;
}

std::vector<Scene*> Engine::LoadedScenes() const {
    std::vector<Scene*> out;
    for (const auto& s : scenes_)
        if (s->loaded_) out.push_back(s.get());
    // The persistent scene is kept apart from scenes_ and is listed only while it has roots.
    if (!persistent_->roots_.empty()) out.push_back(persistent_.get());
    return out;
}

// Bundles are held by plain pointer, so one has to be removed before it is destroyed. Adding one
// twice has no effect.
void Engine::AddBundle(SceneSource* bundle) {
    if (std::find(bundles_.begin(), bundles_.end(), bundle) == bundles_.end()) bundles_.push_back(bundle);
}

void Engine::RemoveBundle(SceneSource* bundle) {
    std::erase(bundles_, bundle);
    // Scenes it built may stay loaded (an unload that keeps objects); they no longer have a source.
    for (auto& s : scenes_)
        if (s->bundle_ == bundle) s->bundle_ = nullptr;
}
