#include "engine/Engine.h"

#include <algorithm>
#include <string>

#include "core/Debug.h"
#include "engine/EngineInternal.h"

using namespace engine_detail;

// Behaviour lifecycle: waking, enabling, disabling, starting and updating.

void Engine::OnComponentAttached(Component* c) {
    ++hierarchyChanges_;
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) return;
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    if (c->gameObject()->LiveInHierarchy()) WakeBehaviour(b);
}

void Engine::EndBatch() {
    if (batchDepth_ <= 0 || --batchDepth_ > 0) return;
    auto refs = std::move(batchQueue_);
    batchQueue_.clear();
    for (auto& r : refs)
        if (r && r->gameObject()->LiveInHierarchy()) WakeBehaviour(r.get());
}

void Engine::WakeBehaviour(Behaviour* b) {
    if (b->awoken_ || b->destroyed_) return;
    if (batchDepth_ > 0) {
        batchQueue_.emplace_back(b);
        return;
    }
    b->awoken_ = true;
    Ref<Behaviour> alive(b);
    CallHook(b, &Behaviour::Awake, "Awake");
    if (!alive || b->destroyed_) return;
    if (b->enabled_ && b->gameObject()->LiveInHierarchy()) EnableBehaviour(b);
}

void Engine::EnableBehaviour(Behaviour* b) {
    if (b->enabledHookRan_ || b->destroyed_) return;
    b->enabledHookRan_ = true;
    if (b->updateSlot_ < 0 && b->UpdateOverridden()) {
        b->updateSlot_ = static_cast<int>(updates_.size());
        updates_.push_back({b, b->lastUpdateFrame_, b->started_});
    }
    if (!b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        startQueue_.emplace_back(b);
    }
    CallHook(b, &Behaviour::OnEnable, "OnEnable");
}

void Engine::DisableBehaviour(Behaviour* b) {
    if (!b->enabledHookRan_) return;
    b->enabledHookRan_ = false;
    RemoveFromUpdates(b);
    CallHook(b, &Behaviour::OnDisable, "OnDisable");
}

void Engine::RemoveFromUpdates(Behaviour* b) {
    if (b->updateSlot_ >= 0 && b->updateSlot_ < static_cast<int>(updates_.size()) &&
        updates_[b->updateSlot_].behaviour == b) {
        Updating& u = updates_[b->updateSlot_];
        b->lastUpdateFrame_ = u.lastFrame;  // carried to its next place on the list, if any
        u.behaviour = nullptr;
        if (inUpdatePass_ && static_cast<std::size_t>(b->updateSlot_) == updateCursor_) leftAtCursor_ = b;
    }
    b->updateSlot_ = -1;
}

void Engine::OnEnabledChanged(Behaviour* b) {
    if (!b->awoken_ || !b->gameObject() || !b->gameObject()->LiveInHierarchy()) return;
    if (b->enabled_)
        EnableBehaviour(b);
    else
        DisableBehaviour(b);
}

void Engine::OnActiveChanged(GameObject* obj, bool wasActive) {
    ++hierarchyChanges_;
    // Inside a walk, the flags of objects the walk has not reached yet do not tell what their
    // behaviours went through, so a change there is brought in line whatever the flags say.
    if (wasActive != obj->LiveInHierarchy() || walkDepth_ > 0) SyncTree(obj);
}

void Engine::SyncTree(GameObject* obj) {
    ++walkDepth_;
    Ref<GameObject> self(obj);
    for (auto& b : BehavioursOf(obj)) {
        if (!self) break;
        if (!b || b->destroyed_) continue;
        // Asked again for each behaviour: the previous one's hook may have moved or switched it.
        if (obj->LiveInHierarchy()) {
            if (!b->awoken_)
                WakeBehaviour(b.get());
            else if (b->enabled_)
                EnableBehaviour(b.get());
        } else {
            b->StopAllCoroutines();
            if (b) DisableBehaviour(b.get());
        }
    }
    if (self)
        for (auto& child : RefsOf(obj->children_))
            if (child && child->parent_ == obj && child->activeSelf_) SyncTree(child.get());
    --walkDepth_;
}

void Engine::RunStarts() {
    // Behaviours created by a Start start in the same frame, before any Update.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& r : queue) {
            if (!r) continue;
            Behaviour* b = r.get();
            b->startQueued_ = false;
            if (b->started_ || !b->enabledHookRan_) continue;
            b->started_ = true;
            if (b->updateSlot_ >= 0) updates_[static_cast<std::size_t>(b->updateSlot_)].started = true;
            CallHook(b, &Behaviour::Start, "Start");
        }
    }
}

void Engine::RunUpdates() {
    // One try around the whole pass rather than one per call: nothing is paid while nothing throws.
    // A throw is reported by the place the pass had reached, and the pass goes on after it.
    inUpdatePass_ = true;
    leftAtCursor_ = nullptr;
    for (std::size_t i = 0; i < updates_.size();) {
        try {
            for (; i < updates_.size(); ++i) {
                // On the list means enabled (OnEnable ran); Start must have run too.
                Updating& u = updates_[i];
                if (!u.behaviour || !u.started) continue;
                // Switched off and on again during this pass, it is on the list twice in effect.
                if (u.lastFrame == frameCount_) continue;
                u.lastFrame = frameCount_;
                updateCursor_ = i;
                u.behaviour->Update();
            }
        } catch (const std::exception& e) {
            ReportUpdateThrow(i++, e.what());
        } catch (...) {
            ReportUpdateThrow(i++, "unknown exception");
        }
    }
    inUpdatePass_ = false;
    leftAtCursor_ = nullptr;
    // Compact, keeping order.
    std::size_t w = 0;
    for (std::size_t i = 0; i < updates_.size(); ++i) {
        if (!updates_[i].behaviour) continue;
        if (w != i) {
            updates_[w] = updates_[i];
            updates_[w].behaviour->updateSlot_ = static_cast<int>(w);
        }
        ++w;
    }
    updates_.resize(w);
}
