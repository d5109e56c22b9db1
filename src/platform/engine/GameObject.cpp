/*
 * Implements the object tree and the behaviours attached to it: lookups, moves between parents,
 * world transforms, task calls and free functions that forward to the engine. Parents own their
 * children and scenes own their roots, so a move takes the unique_ptr out of one list and puts it
 * into another. A change of active flag, parent or enabled flag is made first and reported to the
 * engine afterwards, which chooses the hooks to run from the new state. World transforms are not
 * cached but composed up the parent chain on each call.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "core/Debug.h"
#include "engine/Engine.h"

// --- GameObject -------------------------------------------------------------------------------

GameObject::GameObject(std::string_view n) : name(n) {}

GameObject::~GameObject() {
    // Components go before children, as the members' order says; each behaviour's destructor
    // unhooks it from the engine.
    components_.clear();
    children_.clear();
}

GameObject* GameObject::Create(std::string_view name, GameObject* parent) {
    return Engine::Get().CreateObject(name, parent, nullptr);
}

GameObject* GameObject::Create(std::string_view name, Scene& scene) {
    return Engine::Get().CreateObject(name, nullptr, &scene);
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_) return false;
    return true;
}

bool GameObject::LiveInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_ || g->dying_) return false;
    return true;
}

void GameObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    // Taken before the flag changes, so the engine can compare. Under an inactive ancestor both
    // values are false, and outside a walk no hooks run.
    bool was = LiveInHierarchy();
    activeSelf_ = value;
    Engine::Get().OnActiveChanged(this, was);
}

GameObject* GameObject::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(index)].get();
}

// Takes one name per round and looks among direct children: "Arm/Hand" finds Arm, then Hand inside
// it. The first child with a matching name is used, without trying later ones of the same name. An
// empty path gives the object itself, and a slash at the end changes nothing.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (const auto& ch : cur->children_)
            if (ch->name == part) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

void GameObject::SetParent(GameObject* newParent) {
    if (newParent == parent_) return;
    // Meeting this object on the way up from the new parent means the move would close a loop,
    // with no list outside it left to own the tree.
    for (GameObject* g = newParent; g; g = g->parent_)
        if (g == this) {
            Debug::LogError("Can't make '" + name + "' a child of its own descendant");
            return;
        }
    bool was = LiveInHierarchy();
    auto& from = parent_ ? parent_->children_ : scene_->roots_;
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    auto owned = std::move(*it);
    from.erase(it);
    Scene* targetScene = newParent ? newParent->scene_ : scene_;
    parent_ = newParent;
    auto& to = newParent ? newParent->children_ : targetScene->roots_;
    to.push_back(std::move(owned));
    // Each object stores its own scene_, so a move to another scene has to reach the whole
    // subtree.
    if (targetScene != scene_) {
        std::vector<GameObject*> stack{this};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            g->scene_ = targetScene;
            for (auto& ch : g->children_) stack.push_back(ch.get());
        }
    }
    // Comes last, once the lists, parent_ and scene_ agree, because hooks run from here may read
    // the tree or move it again.
    Engine::Get().OnActiveChanged(this, was);
}

int GameObject::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->rootObjects();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    int cur = GetSiblingIndex();
    if (cur < 0) return;
    index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (index == cur) return;
    // The index is the object's final place, counted with the object taken out first: in a, b, c,
    // d, moving a to 2 gives b, c, a, d.
    auto owned = std::move(list[static_cast<std::size_t>(cur)]);
    list.erase(list.begin() + cur);
    list.insert(list.begin() + index, std::move(owned));
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // The link and the list entry are made before the engine is told, because it may run Awake at
    // once and Awake may look up other components.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    Engine::Get().OnComponentAttached(raw);
}

std::string GameObject::Path() const {
    std::string p = name;
    for (const GameObject* g = parent_; g; g = g->parent_) p = g->name + "/" + p;
    return (scene_ ? scene_->name() + "/" : std::string()) + p;
}

// --- Transform --------------------------------------------------------------------------------

GameObject* Transform::parent() const {
    return gameObject()->parent();
}
int Transform::childCount() const {
    return gameObject()->childCount();
}
// There is no null result here, so the index must be from 0 to childCount() - 1.
Transform& Transform::GetChild(int index) const {
    return gameObject()->GetChild(index)->transform();
}
Transform* Transform::Find(std::string_view path) const {
    GameObject* g = gameObject()->Find(path);
    return g ? &g->transform() : nullptr;
}
void Transform::SetParent(Transform* p) {
    gameObject()->SetParent(p ? p->gameObject() : nullptr);
}
int Transform::GetSiblingIndex() const {
    return gameObject()->GetSiblingIndex();
}
void Transform::SetSiblingIndex(int index) {
    gameObject()->SetSiblingIndex(index);
}
void Transform::SetAsLastSibling() {
    // SetSiblingIndex clamps this large index to the last place, so the length of the list need
    // not be known here.
    gameObject()->SetSiblingIndex(1 << 30);
}

Quaternion Transform::rotation() const {
    GameObject* p = parent();
    return p ? p->transform().rotation() * localRotation : localRotation;
}
// Multiplies the scales level by level and leaves rotation out, so for a rotated object under an
// unevenly scaled parent the result is an approximation.
Vector3 Transform::lossyScale() const {
    GameObject* p = parent();
    return p ? p->transform().lossyScale().Scale(localScale) : localScale;
}
// Scales, rotates and then moves the point into the parent's space, and hands it on to the parent.
// With no rotation, a scale of 2 and a position of 1 on x, a local x of 3 becomes 3 * 2 + 1 = 7.
Vector3 Transform::TransformPoint(Vector3 local) const {
    Vector3 inParent = localRotation * local.Scale(localScale) + localPosition;
    GameObject* p = parent();
    return p ? p->transform().TransformPoint(inParent) : inParent;
}
// An object's own rotation and scale do not move its origin, so only the ancestors are applied to
// localPosition.
Vector3 Transform::position() const {
    GameObject* p = parent();
    return p ? p->transform().TransformPoint(localPosition) : localPosition;
}

// --- Component, Behaviour ---------------------------------------------------------------------

Transform& Component::transform() const {
    return gameObject_->transform();
}

Behaviour::~Behaviour() {
    if (Engine* e = Engine::Current()) {
        e->RemoveFromUpdatesOf(this);
        e->StopTasksBoundTo(this);
        e->ForgetHookTarget(this);
        auto tasks = std::move(tasks_);
        tasks_.clear();
        for (auto& t : tasks) {
            // With ownerLife cleared, FinishIfDone leaves the tasks_ of this half-destroyed
            // behaviour alone.
            t->ownerLife.reset();
            e->Stop(t);
            // Destroyed from inside one of its own tasks: that task is still being resumed.
            if (t->running) e->KeepWhileRunning(t);
        }
    }
}

void Behaviour::SetEnabled(bool value) {
    if (enabled_ == value) return;
    // Set before the call, since OnEnabledChanged reads it to choose between enabling and
    // disabling. Without an engine just the flag changes.
    enabled_ = value;
    if (Engine* e = Engine::Current()) e->OnEnabledChanged(this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy();
}

TaskHandle Behaviour::StartCoroutine(Task task) {
    return Engine::Get().Start(this, std::move(task));
}

void Behaviour::StopCoroutine(const TaskHandle& handle) {
    auto s = handle.state().lock();
    // A handle to a task that is gone locks to null, and a task owned by another behaviour is left
    // running.
    if (!s || s->owner != this) return;
    Engine::Get().Stop(s);
}

void Behaviour::StopAllCoroutines() {
    if (tasks_.empty()) return;
    auto tasks = tasks_;  // Stop edits the list
    for (auto& t : tasks) Engine::Get().Stop(t);
}

std::size_t Behaviour::RunningTaskCount() const {
    // FinishIfDone takes ended tasks off the list, so its size counts the unfinished ones,
    // suspended or running.
    return tasks_.size();
}

// --- free functions ---------------------------------------------------------------------------

void Destroy(GameObject* obj) {
    Engine::Get().Destroy(obj);
}
void Destroy(Component* c) {
    Engine::Get().Destroy(c);
}
void DestroyImmediate(GameObject* obj) {
    Engine::Get().DestroyImmediate(obj);
}
void DestroyImmediate(Component* c) {
    Engine::Get().DestroyImmediate(c);
}
GameObject* Instantiate(const GameObject& original, GameObject* parent) {
    return Engine::Get().Instantiate(original, parent);
}
Component* InstantiateComponent(const Component& component, GameObject* parent) {
    Component* found = nullptr;
    // Copies the whole object with its children, not the component alone; found stays null if the
    // component cannot be cloned.
    Engine::Get().Instantiate(*component.gameObject(), parent, &component, &found);
    return found;
}
void DontDestroyOnLoad(GameObject* obj) {
    Engine::Get().DontDestroyOnLoad(obj);
}
