#pragma once

#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Object.h"
#include "engine/Task.h"

class GameObject;
class Transform;
class Engine;

// Lets a type's declared fields remap the references of a copy (see Instantiate).
struct RemapVisitor {
    const RefRemap& remap;
    template <class T>
    void operator()(const char*, Ref<T>& r) const {
        remap.Remap(r);
    }
    template <class T>
    void operator()(const char*, std::vector<Ref<T>>& v) const {
        for (auto& r : v) remap.Remap(r);
    }
    template <class T>
    void operator()(const char* name, std::vector<T>& v) const {
        if constexpr (requires(T & t, RemapVisitor & rv) { t.Fields(rv); })
            for (auto& e : v) (*this)(name, e);
    }
    template <class T>
    void operator()(const char*, T& value) const {
        if constexpr (requires(T & t, RemapVisitor & rv) { t.Fields(rv); }) {
            RemapVisitor inner{remap};
            value.Fields(inner);
        }
    }
};

template <class T>
void RemapFieldsOf(T& obj, const RefRemap& remap) {
    if constexpr (requires(T & t, RemapVisitor & rv) { t.Fields(rv); }) {
        RemapVisitor v{remap};
        obj.Fields(v);
    }
}

// Whether T declares Update anywhere below Behaviour. A friend of every declared component type,
// so it sees a protected or private override.
template <class T>
struct ComponentUpdateProbe {
    static constexpr bool Overridden();
};

// Declares a component type: its name, how it is copied by Instantiate (copy construction, then the
// references among its declared fields are pointed into the copy), and how its references remap.
//
// Two forms:
//  - FX_COMPONENT(Type) in the class body defines all of it inline. Remapping a Ref<T> field needs
//    T complete, so a header using this form must include the headers of its Ref targets.
//  - FX_COMPONENT_DECLARE(Type) in the class body with FX_COMPONENT_DEFINE(Type) at namespace scope
//    in the type's source file. The header then only declares; it may forward-declare the types
//    behind its Ref<T> fields, and the source, which includes them, instantiates the copy and the
//    remap.
// Both also tell the engine whether the type (or a base between it and Behaviour) overrides
// Update, which decides whether it goes on the update list; that is read from the declarations, so
// a derived Update that calls a base's Update changes nothing.
// clang-format off
#define FX_COMPONENT_DECLARE(Type)                                       \
public:                                                                  \
    std::unique_ptr<Component> Clone() const override;                   \
    void RemapRefs(const RefRemap& remap) override;                      \
    std::string_view TypeName() const override { return #Type; }         \
    static constexpr std::string_view StaticTypeName() { return #Type; } \
    FX_COMPONENT_UPDATE_PROBE(Type)

#define FX_COMPONENT_DEFINE(Type)                                                              \
    std::unique_ptr<Component> Type::Clone() const { return std::make_unique<Type>(*this); }  \
    void Type::RemapRefs(const RefRemap& remap) { RemapFieldsOf(*this, remap); }

#define FX_COMPONENT(Type)                                                                      \
public:                                                                                         \
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Type>(*this); } \
    void RemapRefs(const RefRemap& remap) override { RemapFieldsOf(*this, remap); }             \
    std::string_view TypeName() const override { return #Type; }                                \
    static constexpr std::string_view StaticTypeName() { return #Type; }                        \
    FX_COMPONENT_UPDATE_PROBE(Type)

#define FX_COMPONENT_UPDATE_PROBE(Type)                                                   \
    friend struct ::ComponentUpdateProbe<Type>;                                            \
    bool UpdateOverridden() const override { return ComponentUpdateProbe<Type>::Overridden(); }
// clang-format on

// Something attached to a scene object. Owned by its object.
class Component : public Object {
public:
    Component() = default;
    // A copy belongs to no object until attached.
    Component(const Component& o) : Object(o) {}
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Copy used by Instantiate; none for types that cannot be copied.
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    virtual void RemapRefs(const RefRemap&) {}
    virtual std::string_view TypeName() const { return "Component"; }
    // True when the type overrides Behaviour::Update (set by the component macros).
    virtual bool UpdateOverridden() const { return false; }

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
};

// A component with lifecycle hooks, an enabled flag and cooperative tasks.
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_) {}
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Starts `task` at once (it runs up to its first suspension inside this call). Fails with an
    // error line and an inert handle when the object is not active in the hierarchy.
    TaskHandle StartCoroutine(Task task);
    void StopCoroutine(const TaskHandle& handle);
    void StopAllCoroutines();
    std::size_t RunningTaskCount() const;

    // A behaviour type declared without the component macros cannot say, so it is updated.
    bool UpdateOverridden() const override { return true; }

protected:
    // Hooks, in the order the engine calls them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The engine calls Update only on behaviours whose type overrides it (see the component
    // macros); calling this from an override does nothing.
    virtual void Update() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Engine;
    friend class GameObject;
    friend struct TaskState;
    template <class T>
    friend struct ComponentUpdateProbe;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledHookRan_ = false;  // OnEnable ran and OnDisable has not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    int updateSlot_ = -1;
    long lastUpdateFrame_ = -1;  // the frame whose Update pass last called Update
    std::vector<std::shared_ptr<TaskState>> tasks_;
    // Tasks started elsewhere that run this behaviour's code (see Task.h); stopped when it is
    // destroyed.
    std::vector<std::weak_ptr<TaskState>> boundTasks_;
};

template <class T>
constexpr bool ComponentUpdateProbe<T>::Overridden() {
    if constexpr (!std::is_base_of_v<Behaviour, T>)
        return false;
    else
        return !std::is_same_v<decltype(&T::Update), void (Behaviour::*)()>;
}
