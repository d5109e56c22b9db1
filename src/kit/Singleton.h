#pragma once

#include <cassert>
#include <string>

#include "core/Debug.h"
#include "engine/Engine.h"
#include "kit/GameObjectExtensions.h"

// Base of every long-lived manager: the first copy registers itself and survives scene changes;
// a copy that arrives with a later scene is destroyed at the end of its first frame, so the first
// copy keeps its state. T must declare FX_COMPONENT(T).
//
// Derived classes that override Awake or OnDestroy call the base first; in Awake, IsRegistered()
// tells whether this copy is the one that stays. `Base` (a Behaviour) lets a manager show lower
// layers a face of itself declared down there.
template <class T, class Base = Behaviour>
class Singleton : public Base {
public:
    // The registered instance; the first call without one searches the loaded scenes once.
    static T* Instance() {
        if (T* live = instance.get()) return live;
        if (searchForInstance) {
            searchForInstance = false;
            auto found = FindObjectsOfType<T>();
            if (found.size() == 1) {
                instance = found.front();
                DontDestroyOnLoad(GameObjectExtensions::GetParentRoot(found.front()->gameObject()));
            } else if (found.size() > 1) {
                Debug::LogError("Expected exactly 1 " + std::string(T::StaticTypeName()) + " but found " +
                                std::to_string(found.size()) + ".");
            }
        }
        return instance.get();
    }

    static bool IsInitialized() { return instance.get() != nullptr; }

    static void AssertIsInitialized() { assert(IsInitialized()); }

    bool IsRegistered() const { return instance.get() == static_cast<const T*>(this); }

    // Forgets the class-wide state (tests that build several engines in one process).
    static void ResetForTests() {
        instance.reset();
        searchForInstance = true;
    }

protected:
    // Creation hook.
    void Awake() override {
        T* self = static_cast<T*>(this);
        if (T* live = instance.get()) {
            if (live != self) Destroy(this);
            return;
        }
        instance = self;
        searchForInstance = false;
        DontDestroyOnLoad(GameObjectExtensions::GetParentRoot(this->gameObject()));
    }

    // Destruction hook.
    void OnDestroy() override {
        if (instance.get() == static_cast<T*>(this)) {
            instance.reset();
            searchForInstance = true;
        }
    }

private:
    static inline Ref<T> instance;
    static inline bool searchForInstance = true;
};
