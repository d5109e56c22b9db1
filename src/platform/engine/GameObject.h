#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "engine/Component.h"

class Scene;

// Position, rotation and scale of an object relative to its parent. Every object has one.
class Transform : public Component {
    FX_COMPONENT(Transform)
public:
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale{1, 1, 1};

    GameObject* parent() const;
    int childCount() const;
    Transform& GetChild(int index) const;
    // Finds a descendant by a path of names separated by '/', active or not.
    Transform* Find(std::string_view path) const;
    void SetParent(Transform* parent);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // World transform, composed up the hierarchy.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
};

// A scene object: a name, an active flag, ordered children and components.
class GameObject : public Object {
public:
    // Creates an object in `parent`, or at the root of the active scene when parent is null.
    static GameObject* Create(std::string_view name, GameObject* parent = nullptr);
    // Creates an object at the root of `scene`.
    static GameObject* Create(std::string_view name, Scene& scene);

    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool value);

    Transform& transform() const { return *transform_; }
    GameObject* parent() const { return parent_; }
    Scene* scene() const { return scene_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const;
    // Finds a descendant by a path of names separated by '/', active or not.
    GameObject* Find(std::string_view path) const;
    // Re-parents, keeping local values; a null parent moves the object to its scene's root.
    void SetParent(GameObject* newParent);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (auto* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // "Scene/Root/Child" style path, for messages.
    std::string Path() const;

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    explicit GameObject(std::string_view name);
    void Attach(std::unique_ptr<Component> c);
    // Active in the hierarchy and not inside a subtree being destroyed: where behaviours run.
    bool LiveInHierarchy() const;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& ch : children_) ch->template CollectInChildren<T>(out, includeInactive);
    }

    bool activeSelf_ = true;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    bool destroyQueued_ = false;
    bool dying_ = false;            // DestroyTree is taking this subtree down
    bool destroyHooksRan_ = false;  // its behaviours have been through OnDestroy
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_ ? gameObject_->GetComponentInParent<T>() : nullptr;
}

// Object lifetime, as free functions in the engine's usual spelling.
// Destroy takes effect at the end of the frame; DestroyImmediate at once.
void Destroy(GameObject* obj);
void Destroy(Component* c);
void DestroyImmediate(GameObject* obj);
void DestroyImmediate(Component* c);
// Deep copy of `original` and its children under `parent` (the active scene's root when null);
// references among the copied components that pointed inside the original point inside the copy.
GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
// Copies the object that carries `component` and returns the copy's matching component.
Component* InstantiateComponent(const Component& component, GameObject* parent = nullptr);
template <class T>
requires std::is_base_of_v<Component, T> T* Instantiate(const T& component, GameObject* parent = nullptr) {
    return static_cast<T*>(InstantiateComponent(component, parent));
}
// Keeps a root object (moved to the persistent scene) across scene loads and unloads.
void DontDestroyOnLoad(GameObject* obj);
