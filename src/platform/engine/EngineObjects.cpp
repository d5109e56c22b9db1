/*
 * Creates objects, deep-copies object trees and moves whole trees to the persistent scene. An
 * object is owned by one list, its parent's children_ or its scene's roots_, so placing one means
 * handing over its unique_ptr and setting parent_ and scene_ to match. Copying runs inside a
 * batch, so that behaviours among the copies wake only when the whole tree, its flags and its
 * references are in place.
 */
#include "engine/Engine.h"

#include <functional>
#include <string>

#include "core/Debug.h"

// Objects: creation, copies and the persistent scene.

GameObject* Engine::CreateObject(std::string_view name, GameObject* parent, Scene* scene) {
    auto owned = std::unique_ptr<GameObject>(new GameObject(name));
    GameObject* go = owned.get();
    if (parent) {
        go->parent_ = parent;
        go->scene_ = parent->scene_;
        parent->children_.push_back(std::move(owned));
    } else {
        if (!scene) scene = activeScene_;
        if (!scene) {
            scene = &CreateScene("Untitled");
        }
        go->scene_ = scene;
        scene->roots_.push_back(std::move(owned));
    }
    go->transform_ = go->AddComponent<Transform>();
    return go;
}

namespace {
// The shape of a tree at one moment, so a copy placed inside its own original copies it once.
struct TreeSnapshot {
    const GameObject* source;
    std::vector<const Component*> components;
    std::vector<TreeSnapshot> children;
};

TreeSnapshot Snapshot(const GameObject& g) {
    TreeSnapshot s{&g, {}, {}};
    for (const auto& c : g.components()) s.components.push_back(c.get());
    for (const auto& ch : g.children()) s.children.push_back(Snapshot(*ch));
    return s;
}
}  // namespace

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent, const Component* find,
                                Component** found) {
    BeginBatch();
    RefRemap remap;
    std::vector<Component*> copies;
    const TreeSnapshot tree = Snapshot(original);
    std::function<GameObject*(const TreeSnapshot&, GameObject*, bool)> copyTree =
        [&](const TreeSnapshot& node, GameObject* under, bool isRoot) -> GameObject* {
        const GameObject& src = *node.source;
        // A copy without a parent goes to the active scene, or to the original's scene when none
        // is active.
        GameObject* dst = CreateObject(isRoot ? src.name + "(Clone)" : src.name, under,
                                       under ? nullptr : (activeScene_ ? activeScene_ : src.scene_));
        remap.Add(&src, dst);
        dst->transform_->localPosition = src.transform_->localPosition;
        dst->transform_->localRotation = src.transform_->localRotation;
        dst->transform_->localScale = src.transform_->localScale;
        remap.Add(src.transform_, dst->transform_);
        for (const Component* c : node.components) {
            // CreateObject has already given dst its Transform, so the source's is mapped to that
            // one rather than cloned.
            if (c == src.transform_) continue;
            auto copy = c->Clone();
            if (!copy) {
                Debug::LogError("Instantiate: component " + std::string(c->TypeName()) + " on '" + src.name +
                                "' cannot be copied");
                continue;
            }
            remap.Add(c, copy.get());
            if (found && c == find) *found = copy.get();
            copies.push_back(copy.get());
            dst->Attach(std::move(copy));
        }
        for (const auto& child : node.children) copyTree(child, dst, false);
        // Written directly, without SetActive, so the engine gets no OnActiveChanged; EndBatch
        // reads the final flag when it decides what to wake.
        dst->activeSelf_ = src.activeSelf_;
        return dst;
    };
    GameObject* root = copyTree(tree, parent, true);
    // Needs its own pass: a component may refer to one that was copied after it, and remap is
    // complete only now.
    for (Component* c : copies) c->RemapRefs(remap);
    EndBatch();
    return root;
}

// Climbs to the topmost ancestor first, so a call on a child carries its root and all its siblings
// along.
void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    while (obj->parent_) obj = obj->parent_;
    if (obj->scene_ == persistent_.get()) return;
    auto owned = Detach(obj);
    if (!owned) return;
    std::function<void(GameObject*)> setScene = [&](GameObject* g) {
        g->scene_ = persistent_.get();
        for (auto& ch : g->children_) setScene(ch.get());
    };
    setScene(obj);
    persistent_->roots_.push_back(std::move(owned));
}
