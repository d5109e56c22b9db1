/*
 * Takes components and whole object trees out of the engine, either queued until the frame's
 * destroy step or at once. Both routes meet in DestroyComponentNow and DestroyTree, which disable
 * behaviours, stop their tasks and run OnDestroy before the owning pointer is released. Hooks may
 * destroy or move anything in the meantime, so targets are held as Refs and tested again after
 * each call that can run a hook.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <functional>
#include <string>

#include "core/Debug.h"
#include "engine/EngineInternal.h"

using namespace engine_detail;

// Destruction: deferred and immediate, of components and of object trees.

void Engine::Destroy(GameObject* obj) {
    if (!obj || obj->destroyQueued_) return;
    obj->destroyQueued_ = true;
    destroyObjects_.emplace_back(obj);
}

void Engine::Destroy(Component* c) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Debug::LogError("Can't destroy Transform component of '" + c->gameObject()->name + "'");
        return;
    }
    // Unlike objects, components carry no queued flag: a second entry for the same one reads as
    // none once the first has destroyed it.
    destroyComponents_.emplace_back(c);
}

void Engine::DestroyImmediate(GameObject* obj) {
    if (obj) DestroyTree(obj);
}

void Engine::DestroyImmediate(Component* c) {
    if (!c) return;
    if (dynamic_cast<Transform*>(c)) {
        Debug::LogError("Can't destroy Transform component of '" + c->gameObject()->name + "'");
        return;
    }
    DestroyComponentNow(c);
}

void Engine::RunDestroys() {
    // Hooks may queue more destroys while a batch runs. An object queued by a component's
    // OnDestroy goes in the same round, a component queued by an object's OnDestroy in the next;
    // whatever is left after 64 rounds stays queued for the next frame.
    for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
        auto comps = std::move(destroyComponents_);
        destroyComponents_.clear();
        for (auto& c : comps)
            if (c) DestroyComponentNow(c.get());
        auto objs = std::move(destroyObjects_);
        destroyObjects_.clear();
        for (auto& o : objs)
            if (o) DestroyTree(o.get());
    }
}

void Engine::DestroyBehaviour(Behaviour* b) {
    // Set before any hook runs, so a hook that destroys this behaviour again returns early from
    // DestroyComponentNow.
    b->destroyed_ = true;
    Ref<Behaviour> alive(b);
    DisableBehaviour(b);  // re-enabled by a hook since the disable walk: OnDisable comes first
    if (!alive) return;
    b->StopAllCoroutines();
    if (alive) StopTasksBoundTo(b);
    if (alive && b->awoken_) CallHook(b, &Behaviour::OnDestroy, "OnDestroy");
}

void Engine::DestroyComponentNow(Component* c) {
    GameObject* go = c->gameObject();
    Ref<GameObject> owner(go);
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->destroyed_) return;
        Ref<Behaviour> alive(b);
        b->destroyed_ = true;
        DisableBehaviour(b);
        if (!alive) return;
        DestroyBehaviour(b);
        // Without its owner, `go` dangles and the component list below can't be touched.
        if (!alive || !owner) return;
    }
    auto& comps = go->components_;
    auto it = std::find_if(comps.begin(), comps.end(), [c](const auto& p) { return p.get() == c; });
    if (it == comps.end()) return;
    // Taken out of the list first, so the destructor runs when the list no longer holds the
    // component.
    auto owned = std::move(*it);
    comps.erase(it);
    owned.reset();
}

void Engine::DestroyTree(GameObject* obj) {
    ++walkDepth_;
    Ref<GameObject> self(obj);
    obj->dying_ = true;
    // Hooks may move objects out of the subtree or add new ones to it: every step asks where the
    // behaviour's object is now, and each round ends by settling the objects that left.
    for (int round = 0; round < 8 && self; ++round) {
        std::vector<Ref<GameObject>> objects;
        std::vector<Ref<Behaviour>> behaviours;
        std::function<void(GameObject*)> collect = [&](GameObject* g) {
            objects.emplace_back(g);
            for (const auto& c : g->components_)
                if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->destroyed_)
                    behaviours.emplace_back(b);
            for (const auto& ch : g->children_) collect(ch.get());
        };
        collect(obj);
        if (behaviours.empty()) break;
        const long changesBefore = hierarchyChanges_;
        for (auto& b : behaviours)
            if (b && self && !b->destroyed_ && IsUnder(b->gameObject(), obj)) DisableBehaviour(b.get());
        for (auto& b : behaviours)
            if (b && self && !b->destroyed_ && IsUnder(b->gameObject(), obj)) {
                // Marked before the hook, so an object that its own OnDestroy moves elsewhere is
                // still destroyed below; one moved out during OnDisable is unmarked and lives on.
                b->gameObject()->destroyHooksRan_ = true;
                DestroyBehaviour(b.get());
            }
        for (auto& g : objects) {
            if (!g || g.get() == obj || (self && IsUnder(g.get(), obj))) continue;
            if (g->destroyHooksRan_)
                DestroyTree(g.get());  // its OnDestroy ran: it goes, wherever it is now
            else
                SyncTree(g.get());  // left before its turn: it lives on where it is now
        }
        if (hierarchyChanges_ == changesBefore) break;  // nothing joined the subtree meanwhile
    }
    --walkDepth_;
    // A hook may already have destroyed `obj` itself, leaving nothing to detach.
    if (!self) return;
    auto owned = Detach(obj);
    owned.reset();
}

// Hands ownership to the caller, or null when the object is in neither its parent's children nor
// its scene's roots; its `parent_` and `scene_` are left as they were.
std::unique_ptr<GameObject> Engine::Detach(GameObject* obj) {
    auto& list = obj->parent_ ? obj->parent_->children_ : obj->scene_->roots_;
    auto it = std::find_if(list.begin(), list.end(), [obj](const auto& p) { return p.get() == obj; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    return owned;
}
